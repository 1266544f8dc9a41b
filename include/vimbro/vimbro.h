// The vimbro format as a library: streaming encoder and decoder, the receiver, whole-buffer helpers, names,
// and the choice of kernels.
#pragma once

#include "decoder.h"
#include "encoder.h"
#include "event.h"
#include "fault.h"
#include "format.h"
#include "join.h"
#include "kernels.h"
#include "names.h"
#include "parts.h"
#include "receiver.h"
#include "repair.h"
#include "repairs.h"
#include "store.h"
#include "vimbro/version.h"  // generated beside the build's other headers
