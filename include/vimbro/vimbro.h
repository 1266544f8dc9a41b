// The vimbro format as a library: streaming encoder and decoder, whole-buffer helpers, names.
#pragma once

#include "decoder.h"
#include "encoder.h"
#include "format.h"
#include "names.h"
#include "vimbro/version.h"  // generated beside the build's other headers
