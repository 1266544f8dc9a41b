/* A C program on the library's C interface, as CI builds it against an installed tree: it
 * encodes standard input under the name given, streaming through small buffers, writes the text
 * to standard output, and checks it by decoding it again. Exit status 0 when the decoded bytes
 * are the input's. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vimbro/c.h>

/* Everything read, kept for the check (the encoding itself streams). */
struct bytes {
  char* data;
  size_t size;
};

static int append(struct bytes* to, const char* data, size_t size) {
  char* grown = realloc(to->data, to->size + size + 1);
  if (!grown) return 0;
  memcpy(grown + to->size, data, size);
  to->data = grown;
  to->size += size;
  return 1;
}

static int encode(const char* name, struct bytes* input, struct bytes* text) {
  vimbro_error error;
  vimbro_encoder* encoder = vimbro_encoder_create(name, strlen(name), &error);
  if (!encoder) return 0;
  char in[1000];
  char out[333]; /* not a multiple of a line: lines go out in pieces */
  size_t got, consumed, written;
  vimbro_status status;
  while ((got = fread(in, 1, sizeof in, stdin)) > 0) {
    if (!append(input, in, got)) return 0;
    const char* rest = in;
    do {
      status = vimbro_encode(encoder, rest, got, out, sizeof out, &consumed, &written);
      if (status == VIMBRO_REFUSED || !append(text, out, written)) return 0;
      rest += consumed;
      got -= consumed;
    } while (status == VIMBRO_OUTPUT_FULL);
  }
  do {
    status = vimbro_finish(encoder, out, sizeof out, &written);
    if (status == VIMBRO_REFUSED || !append(text, out, written)) return 0;
  } while (status == VIMBRO_OUTPUT_FULL);
  vimbro_encoder_destroy(encoder);
  return 1;
}

/* 1 when text holds one section, under name, with the bytes of input, and no fault. */
static int check(const char* name, const struct bytes* input, const struct bytes* text) {
  vimbro_decoder* decoder = vimbro_decoder_create(NULL);
  if (!decoder) return 0;
  struct bytes back = {NULL, 0};
  int sections = 0, good = 1;
  char out[100];
  vimbro_event event;
  size_t at = 0;
  for (;;) {
    const vimbro_event_kind kind = vimbro_decoder_next(decoder, out, sizeof out, &event);
    if (kind == VIMBRO_EVENT_FINISHED) break;
    if (kind == VIMBRO_EVENT_NEED_INPUT) {
      /* Pieces of 77 bytes, each read in place before the next is fed. */
      const size_t piece = text->size - at < 77 ? text->size - at : 77;
      if (piece == 0) {
        vimbro_decoder_finish(decoder);
      } else {
        good = good && vimbro_decoder_feed(decoder, text->data + at, piece);
        at += piece;
      }
    } else if (kind == VIMBRO_EVENT_SECTION_START) {
      size_t name_size;
      const char* section_name = vimbro_decoder_name(decoder, &name_size);
      good = good && name_size == strlen(name) && memcmp(section_name, name, name_size) == 0;
    } else if (kind == VIMBRO_EVENT_BYTES) {
      good = good && append(&back, out, event.size);
    } else if (kind == VIMBRO_EVENT_SECTION_END) {
      ++sections;
    } else if (kind == VIMBRO_EVENT_FAULT) {
      char words[200];
      vimbro_describe(event.fault.problem, event.fault.detail, words, sizeof words);
      fprintf(stderr, "line %zu: %s\n", event.fault.line, words);
      good = 0;
    }
  }
  vimbro_decoder_destroy(decoder);
  good = good && sections == 1 && back.size == input->size &&
         (back.size == 0 || memcmp(back.data, input->data, back.size) == 0);
  free(back.data);
  return good;
}

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  if (strcmp(vimbro_version(), VIMBRO_VERSION) != 0) {
    fprintf(stderr, "library %s, headers %s\n", vimbro_version(), VIMBRO_VERSION);
    return 1;
  }
  struct bytes input = {NULL, 0}, text = {NULL, 0};
  if (!encode(argv[1], &input, &text)) return 2;
  fwrite(text.data, 1, text.size, stdout);
  const int good = check(argv[1], &input, &text);
  free(input.data);
  free(text.data);
  return good ? 0 : 1;
}
