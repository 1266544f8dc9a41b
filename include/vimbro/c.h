/* The library from C (C11 or later, or C++): the streaming encoder and decoder behind opaque
 * handles, the helpers for names and sizes, and the version; for programs in C and for other
 * languages that bind a C interface.
 *
 *   vimbro_error error;
 *   vimbro_encoder* encoder = vimbro_encoder_create("photo.jpg", 9, &error);
 *   if (!encoder) ... VIMBRO_BAD_NAME: the name cannot stand in a header line ...
 *   char out[4096];
 *   size_t consumed, written;
 *   for each chunk (data, size):
 *     for (;;) {
 *       vimbro_status status = vimbro_encode(encoder, data, size, out, sizeof out, &consumed, &written);
 *       ... send written bytes of out ...
 *       data += consumed, size -= consumed;
 *       if (status != VIMBRO_OUTPUT_FULL) break;
 *     }
 *   while (vimbro_finish(encoder, out, sizeof out, &written) == VIMBRO_OUTPUT_FULL) ... send ...;
 *   ... send the written bytes of the last call too ...
 *   vimbro_encoder_destroy(encoder);
 *
 *   vimbro_decoder* decoder = vimbro_decoder_create(&error);
 *   vimbro_event event;
 *   vimbro_decoder_feed(decoder, chunk, chunk_size);   read in place: keep it until unread is 0
 *   while (vimbro_decoder_next(decoder, out, sizeof out, &event) != VIMBRO_EVENT_NEED_INPUT) ...
 *   vimbro_decoder_finish(decoder);                    then the same loop ends in VIMBRO_EVENT_FINISHED
 *
 * Contract. These are the C++ classes vimbro::Encoder and vimbro::Decoder (<vimbro/encoder.h>,
 * <vimbro/decoder.h>) with the same promises: the caller owns every buffer and says how large it
 * is; nothing is written past a buffer; every input byte is either taken (counted in consumed)
 * or left to the caller; nothing fed is dropped; damage is a fault event; misuse is refused, never
 * absorbed. Only the create functions allocate, and the helpers for words and names that say so;
 * no streaming call allocates. No call throws, prints or does any other I/O. A handle is used by
 * one thread at a time; different handles are independent.
 *
 * Misuse, everywhere: a NULL handle is an empty object, as a C++ object moved from is (the
 * encoder refuses every call, the decoder refuses feed() and says VIMBRO_EVENT_FINISHED); a NULL
 * buffer is accepted only together with a size or capacity of 0; a NULL pointer where a call is to
 * store its results is refused, with nothing done. Where a call returns a pointer with a length,
 * the bytes stay valid for as long as the call says and are not to be freed.
 */
#ifndef VIMBRO_C_H
#define VIMBRO_C_H

#include <stddef.h>
#include <stdint.h>

#include "vimbro/api.h"
#include "vimbro/version.h" /* generated beside the build's other headers: VIMBRO_VERSION... */

#ifdef __cplusplus
extern "C" {
#endif

/* Why a create call gave no handle. */
typedef enum vimbro_error {
  VIMBRO_OK = 0,
  VIMBRO_BAD_NAME =
      1, /* vimbro_is_header_name() says no: empty, blanks alone, too long, or with a line end */
  VIMBRO_NO_MEMORY = 2,   /* the handle could not be allocated */
  VIMBRO_BAD_OPTIONS = 3, /* vimbro_encoder_create_with(): the options name no text (see there) */
} vimbro_error;

/* What vimbro_encode() and vimbro_finish() did. */
typedef enum vimbro_status {
  VIMBRO_DONE = 0,        /* encode: every byte taken; finish: the end marker written, the text complete */
  VIMBRO_OUTPUT_FULL = 1, /* the buffer is full: call again, with the bytes not consumed, for the rest */
  VIMBRO_REFUSED = 2,     /* finished, a NULL handle or a bad argument: nothing taken, nothing written */
  VIMBRO_ENCODE_STORE_FAILED = 3, /* a call of the encoder's store failed: the text cannot be completed
                                     (see vimbro_encoder_create_storing()) */
} vimbro_status;

/* The kinds of damage (vimbro::Problem, in its order). */
typedef enum vimbro_problem {
  VIMBRO_BAD_CHARACTER = 0, /* a body character outside "0" to "o"; detail: its column */
  VIMBRO_BAD_LINE_LENGTH =
      1, /* a body line other than the last that is not 68 characters; detail: its length */
  VIMBRO_BAD_LAST_LINE = 2,     /* a last body line that no encoder writes; detail: its length */
  VIMBRO_BAD_TAIL = 3,          /* a tail group with more bits than its bytes hold */
  VIMBRO_NO_BEGIN = 4,          /* a header without its begin line */
  VIMBRO_CUT_SHORT = 5,         /* the input ends before the end marker */
  VIMBRO_LINE_TOO_LONG = 6,     /* a line inside a section longer than the limit; detail: the limit */
  VIMBRO_NO_SECTION = 7,        /* no section in the whole input; line 0 */
  VIMBRO_NO_BODY = 8,           /* the end marker right after the begin line */
  VIMBRO_HEADER_IN_SECTION = 9, /* a header where the section begun before it has its body or end marker */
  VIMBRO_NAME_TOO_LONG = 10,    /* a header name longer than the limit; detail: the limit */
  VIMBRO_NO_BUFFER = 11,        /* next() was given no room: the decoder stopped; line 0 */
  VIMBRO_NO_FRAME = 12,         /* a line of a framed section without the frame of its header line */
  VIMBRO_BAD_CUT_LINE = 13,     /* a body line that does not fit the cut of its section; detail: its length;
                                   vimbro_decoder_fault_width(): the width */
  /* What the envelope shows: */
  VIMBRO_SIZE_MISMATCH = 14,        /* not as many bytes as the trailer says: vimbro_decoder_fault_sizes() */
  VIMBRO_CHECK_MISMATCH = 15,       /* the size agrees, the check value does not: the text was changed */
  VIMBRO_NAME_MISMATCH = 16,        /* the header name is not the one the trailer checks */
  VIMBRO_NO_TRAILER = 17,           /* the prelude announced a check, and no trailer follows */
  VIMBRO_SECTIONS_MISSING = 18,     /* sections of a run are missing: vimbro_decoder_fault_sections() */
  VIMBRO_BAD_ENVELOPE = 19,         /* an envelope line whose own check fails */
  VIMBRO_BEGIN_WITHOUT_HEADER = 20, /* a begin line that follows no header line */
  VIMBRO_PRELUDE_WITHOUT_HEADER = 21, /* a prelude that no header line follows */
  VIMBRO_CHECK_WITHOUT_SECTION = 22,  /* a trailer that follows no end of a section */
  VIMBRO_ENVELOPE_IN_SECTION = 23,    /* an envelope line before the end marker of a section */
  /* What a channel's encoding shows: */
  VIMBRO_BAD_QUOTED_PRINTABLE = 24,       /* an "=" that quoted-printable does not write */
  VIMBRO_AMBIGUOUS_QUOTED_PRINTABLE = 25, /* a last body line that reads two ways ("=3D" or "="), unchecked */
  VIMBRO_REWRAPPED = 26,      /* lines joined on one line (a marker after a blank): the text was re-wrapped;
                                 detail: 0 the header line holds them, 1 another line */
  VIMBRO_OTHER_ENCODING = 27, /* a text in another encoding than the input is read in there, not read;
                                 detail: the bits of its code units (8, 16, 32) */
  VIMBRO_QUOTED_NAME = 28,    /* a classic section whose header name holds quoted-printable's "=XX"
                                 escapes of letters beyond ASCII: not written under that name */
} vimbro_problem;

/* The number of problems above. */
#define VIMBRO_PROBLEM_COUNT 29

typedef struct vimbro_fault {
  vimbro_problem problem;
  size_t line;   /* the physical line of the input it concerns, from 1; 0 when it concerns no one line */
  size_t detail; /* column of a bad character, length of a bad line, a limit */
} vimbro_fault;

/* The decoder's events (vimbro::EventKind, in its order). */
typedef enum vimbro_event_kind {
  VIMBRO_EVENT_NEED_INPUT = 0,    /* everything fed has been read: feed more, or finish */
  VIMBRO_EVENT_SECTION_START = 1, /* a header line: vimbro_decoder_name() names the section */
  VIMBRO_EVENT_BYTES = 2,         /* size decoded bytes of the current section at the start of the buffer */
  VIMBRO_EVENT_SECTION_END = 3,   /* the current section passed every check up to its end marker */
  VIMBRO_EVENT_FAULT = 4,         /* fault tells what; the current section, if any, is abandoned */
  VIMBRO_EVENT_FINISHED = 5, /* after finish (or VIMBRO_NO_BUFFER, or a NULL handle): nothing more comes */
} vimbro_event_kind;

typedef struct vimbro_event {
  vimbro_event_kind kind;
  size_t size;        /* VIMBRO_EVENT_BYTES: the number of bytes placed in the buffer (never 0); else 0 */
  size_t line;        /* the line the event belongs to (the last line of a run of bytes) */
  vimbro_fault fault; /* VIMBRO_EVENT_FAULT; the rest of the fault through vimbro_decoder_fault_*() */
} vimbro_event;

/* What the envelope let the decoder check of a section that ended (vimbro::SectionCheck). */
typedef enum vimbro_check {
  VIMBRO_NOT_CHECKED = 0,   /* no envelope: a classic section */
  VIMBRO_CHECKED = 1,       /* its trailer's size, check value and name check agree with the bytes */
  VIMBRO_CHECK_UNKNOWN = 2, /* its trailer is of a kind this version does not know: not checked */
} vimbro_check;

/* What an encoder writes around its section (vimbro::EncodeOptions). */
typedef struct vimbro_encode_options {
  int check;         /* non-zero: the envelope (prelude and trailer); 0: the classic text, byte for byte */
  uint64_t section;  /* the section's place among those one run writes, from 1 */
  uint64_t sections; /* their number */
} vimbro_encode_options;

/* The longest frame taken off a section's lines (vimbro::kMaxFrame). */
#define VIMBRO_MAX_FRAME 64

/* What channels did to a section's text that the decoder undid (vimbro::Repairs); every field 0
 * for a section that needed nothing. The encoding the text was read in (UTF-16 or UTF-32) is no
 * field, so that the struct stays as programs were built against it: the words of
 * vimbro_decoder_repairs() say it ("read as UTF-16LE"). */
typedef struct vimbro_repairs {
  char frame[VIMBRO_MAX_FRAME]; /* the frame taken off every line (a quote "> ", an indentation):
                                   frame_length bytes of ">", blanks, tabs and a
                                   patch's "+", no zero byte */
  size_t frame_length;          /* 0: no frame */
  size_t cut_width;             /* the width at which the lines were cut and joined back; 0: not cut */
  int byte_order_mark;          /* 1: a UTF-8 byte-order mark stood before the header line */
  int space_stuffing;           /* 1: one blank came off before body lines beginning with ">" */
  int character_references;     /* 1: "&lt;", "&gt;" and "&amp;" in body lines were undone */
} vimbro_repairs;

typedef struct vimbro_encoder vimbro_encoder;
typedef struct vimbro_decoder vimbro_decoder;

/* ---- Version ---- */

/* The library's version as "MAJOR.MINOR", a static string: that of the library linked, where
 * VIMBRO_VERSION is that of the headers compiled against. */
VIMBRO_API const char* vimbro_version(void);
/* VIMBRO_VERSION_NUMBER of the library linked (MAJOR * 1000 + MINOR). */
VIMBRO_API int vimbro_version_number(void);

/* ---- Format helpers (no handle, no allocation) ---- */

/* 1 when the size bytes at name can stand in a header line (1 to the longest name's length, no
 * CR, LF or zero byte, not blanks and tabs alone), else 0. NULL name: 0. */
VIMBRO_API int vimbro_is_header_name(const char* name, size_t size);

/* The size of the encoded text of n bytes under a name of name_length bytes, as
 * vimbro_encoder_create() writes it (in its envelope, section 1 of 1); UINT64_MAX when that is
 * beyond UINT64_MAX. */
VIMBRO_API uint64_t vimbro_encoded_size(uint64_t name_length, uint64_t n);
/* The same, as an encoder made with these options writes it; 0 for options that
 * vimbro_encoder_create_with() refuses, a NULL options included. */
VIMBRO_API uint64_t vimbro_encoded_size_with(uint64_t name_length, uint64_t n,
                                             const vimbro_encode_options* options);

/* The options an encoder takes by default: the envelope, section 1 of 1. */
VIMBRO_API vimbro_encode_options vimbro_default_encode_options(void);

/* ---- Encoder ---- */

/* An encoder of one text under the size bytes at name, which go into the header line byte for
 * byte, in its envelope (a prelude before the header, a trailer with the size and the check value
 * after the end marker) as section 1 of 1: every receiver of this version checks it, every older
 * one reads past it. NULL when the name is not a header name (VIMBRO_BAD_NAME) or on no memory
 * (VIMBRO_NO_MEMORY); *error (when error is not NULL) says which, VIMBRO_OK on success.
 * Allocates; free it with vimbro_encoder_destroy(). */
VIMBRO_API vimbro_encoder* vimbro_encoder_create(const char* name, size_t size, vimbro_error* error);
/* An encoder as vimbro_encoder_create() makes it, writing with options: NULL options or options
 * whose section is 0 or beyond sections are refused (VIMBRO_BAD_OPTIONS), a name that is no
 * header name too (VIMBRO_BAD_NAME). */
VIMBRO_API vimbro_encoder* vimbro_encoder_create_with(const char* name, size_t size,
                                                      const vimbro_encode_options* options,
                                                      vimbro_error* error);
/* Frees the encoder; NULL is accepted and does nothing. */
VIMBRO_API void vimbro_encoder_destroy(vimbro_encoder* encoder);

/* Encodes up to in_size bytes at in into out, which holds out_capacity bytes (any capacity, 0
 * included). The header line and the begin line come first. Bytes are taken while their text
 * fits; the start of an unfinished body line (at most 50 bytes) is taken and kept until more bytes
 * or vimbro_finish() complete it. *consumed: the bytes taken; *written: the bytes placed at the
 * start of out. VIMBRO_DONE when every byte was taken, VIMBRO_OUTPUT_FULL when out filled up first
 * (call again with the rest). VIMBRO_REFUSED, with *consumed and *written 0 where they can be
 * stored: after vimbro_finish(), for a NULL encoder, for a NULL in with in_size > 0 or a NULL out
 * with out_capacity > 0, and for a NULL consumed or written (nothing done at all).
 * VIMBRO_ENCODE_STORE_FAILED: the store of an encoder made by vimbro_encoder_create_storing()
 * failed (see there). */
VIMBRO_API vimbro_status vimbro_encode(vimbro_encoder* encoder, const void* in, size_t in_size, char* out,
                                       size_t out_capacity, size_t* consumed, size_t* written);

/* Writes what is left into out (out_capacity bytes): the header if not yet written, the last
 * body line with its tail group, CR LF and the end marker, then in the envelope CR LF and the
 * trailer with its CR LF (a classic text has no line end after its end marker). *written:
 * the bytes placed. VIMBRO_OUTPUT_FULL until all of it is out (call again), then VIMBRO_DONE;
 * VIMBRO_REFUSED (nothing written) once the text is complete, for a NULL encoder, a NULL out with
 * out_capacity > 0 or a NULL written. From the first call on, vimbro_encode() refuses.
 * VIMBRO_ENCODE_STORE_FAILED as for vimbro_encode(). */
VIMBRO_API vimbro_status vimbro_finish(vimbro_encoder* encoder, char* out, size_t out_capacity,
                                       size_t* written);

/* The bytes that vimbro_encode() writes for size more input bytes given room enough; SIZE_MAX
 * when that is more than any buffer holds; 0 once vimbro_finish() was called, or for NULL. */
VIMBRO_API size_t vimbro_encode_size(const vimbro_encoder* encoder, size_t size);
/* The bytes that vimbro_finish() still writes; 0 once the text is complete, or for NULL. */
VIMBRO_API size_t vimbro_finish_size(const vimbro_encoder* encoder);
/* 1 when the text is complete (vimbro_finish() said VIMBRO_DONE) or for NULL, else 0. */
VIMBRO_API int vimbro_encoder_finished(const vimbro_encoder* encoder);
/* Every input byte taken so far; 0 for NULL. */
VIMBRO_API uint64_t vimbro_encoder_bytes_in(const vimbro_encoder* encoder);
/* Starts a new text under the same name (options and store), as if just created, after a store
 * failure too. NULL: nothing happens. */
VIMBRO_API void vimbro_encoder_reset(vimbro_encoder* encoder);
/* The header name (not followed by a zero byte), its length in *size; valid until the encoder
 * is destroyed. NULL encoder: "" and 0. NULL size: refused, NULL returned. */
VIMBRO_API const char* vimbro_encoder_name(const vimbro_encoder* encoder, size_t* size);

/* ---- Decoder ---- */

/* A decoder, with room reserved for the longest line and name so that streaming never allocates.
 * NULL on no memory (*error VIMBRO_NO_MEMORY; error may be NULL). Free it with
 * vimbro_decoder_destroy(). */
VIMBRO_API vimbro_decoder* vimbro_decoder_create(vimbro_error* error);
/* Frees the decoder; NULL is accepted and does nothing. */
VIMBRO_API void vimbro_decoder_destroy(vimbro_decoder* decoder);

/* The next size bytes of text, read in place: they must stay unchanged until
 * vimbro_decoder_unread() is 0 (next says VIMBRO_EVENT_NEED_INPUT then). 1 when taken; 0 when
 * refused, with nothing changed: while vimbro_decoder_unread() is not 0, after
 * vimbro_decoder_finish(), after VIMBRO_NO_BUFFER, for a NULL decoder, and for a NULL text with
 * size > 0. An empty piece (size 0, text NULL or not) is taken and changes nothing. */
VIMBRO_API int vimbro_decoder_feed(vimbro_decoder* decoder, const char* text, size_t size);
/* The bytes of the piece fed last that next has not read yet; 0 for NULL. */
VIMBRO_API size_t vimbro_decoder_unread(const vimbro_decoder* decoder);
/* No more text follows: a last line without a line end counts, and an open section is a fault.
 * Later calls change nothing; NULL: nothing happens. */
VIMBRO_API void vimbro_decoder_finish(vimbro_decoder* decoder);

/* The next event, into *event, and its kind as the result. Decoded bytes go to out, which holds
 * capacity bytes; a buffer of 51 bytes or more takes whole lines, a larger one many lines in one
 * VIMBRO_EVENT_BYTES. A capacity of 0 or a NULL out is a VIMBRO_EVENT_FAULT with
 * VIMBRO_NO_BUFFER, after which the decoder has stopped: next says VIMBRO_EVENT_FINISHED and feed
 * refuses. A NULL event is refused the same way (the decoder stops; VIMBRO_EVENT_FAULT is
 * returned, as nothing could be handed out). A NULL decoder: VIMBRO_EVENT_FINISHED. */
VIMBRO_API vimbro_event_kind vimbro_decoder_next(vimbro_decoder* decoder, char* out, size_t capacity,
                                                 vimbro_event* event);

/* The header name of the current section, from its VIMBRO_EVENT_SECTION_START up to the next one,
 * with its length in *size; empty before the first. The name is bytes as the header holds them
 * (without the blanks and tabs at the end of its line) and may hold any byte, a zero byte
 * included: go by *size, not by a terminating zero. Valid until the next call of
 * vimbro_decoder_next(), vimbro_decoder_reset() or vimbro_decoder_destroy(). NULL decoder: "" and
 * 0. NULL size: refused, NULL returned. */
VIMBRO_API const char* vimbro_decoder_name(const vimbro_decoder* decoder, size_t* size);
/* What the envelope checked of the section whose VIMBRO_EVENT_SECTION_END was handed out last,
 * with the line of its trailer in *check_line (0 for VIMBRO_NOT_CHECKED; check_line may be NULL).
 * VIMBRO_NOT_CHECKED before the first, and for NULL. A section's bytes count only once its end
 * says so: a section that fails its check ends in a VIMBRO_EVENT_FAULT instead. */
VIMBRO_API vimbro_check vimbro_decoder_check(const vimbro_decoder* decoder, size_t* check_line);

/* The rest of the fault of the VIMBRO_EVENT_FAULT handed out last (all 0 before the first, and
 * for NULL): the width of a VIMBRO_BAD_CUT_LINE; the bytes decoded and encoded of a
 * VIMBRO_SIZE_MISMATCH; the first and last sections missing, and the sections of the run, of a
 * VIMBRO_SECTIONS_MISSING. A NULL pointer for a value is not written. */
VIMBRO_API size_t vimbro_decoder_fault_width(const vimbro_decoder* decoder);
VIMBRO_API void vimbro_decoder_fault_sizes(const vimbro_decoder* decoder, uint64_t* decoded,
                                           uint64_t* encoded);
VIMBRO_API void vimbro_decoder_fault_sections(const vimbro_decoder* decoder, uint64_t* first, uint64_t* last,
                                              uint64_t* count);
/* The words of the fault handed out last, with every number it holds, as vimbro_describe() gives
 * them (which knows only the problem and its detail): the length, written to out with a zero
 * byte only when capacity is more than it. Before the first fault, and for NULL: 0 and nothing.
 * Allocates: on no memory, 0 and nothing written. */
VIMBRO_API size_t vimbro_decoder_describe(const vimbro_decoder* decoder, char* out, size_t capacity);

/* The repairs of the current section (the one vimbro_decoder_name() names) into *repairs, and
 * their words as vimbro-decode -c lists them (quoted with "> ", lines cut at 60, read as
 * UTF-16LE; "" for none): the length of the words, without a zero byte. The words are written to
 * words, followed by a zero byte, only when capacity is more than that length; otherwise none are
 * written (call again with a larger buffer; words may be NULL with capacity 0). The frame, the
 * byte-order mark and the text's encoding are known from the section's
 * VIMBRO_EVENT_SECTION_START, the others as soon as the lines that need them are read; they are
 * whole at its VIMBRO_EVENT_SECTION_END and stay until the next VIMBRO_EVENT_SECTION_START. For a
 * section abandoned by a VIMBRO_EVENT_FAULT they say what its lines needed up to the fault
 * (nothing of it was decoded). Before the first section and for a NULL decoder: every field 0 and
 * "". Refused, with 0 returned and nothing written: a NULL repairs, or a NULL words with capacity
 * > 0. Allocates for the words: on no memory, *repairs is filled, 0 is returned and no words are
 * written. Does not change the decoder. */
VIMBRO_API size_t vimbro_decoder_repairs(const vimbro_decoder* decoder, vimbro_repairs* repairs, char* words,
                                         size_t capacity);
/* The number of lines read so far, and of sections started; 0 for NULL. */
VIMBRO_API size_t vimbro_decoder_line(const vimbro_decoder* decoder);
VIMBRO_API size_t vimbro_decoder_sections(const vimbro_decoder* decoder);
/* The line of the last prelude read, when it announced repair data, else 0 (and for NULL): a
 * fault from then on may concern a section that vimbro_repairer_*() can rebuild. */
VIMBRO_API size_t vimbro_decoder_repair_prelude_line(const vimbro_decoder* decoder);
/* Forgets all text and starts anew, as a new decoder would (a stopped decoder included). Does
 * not allocate. NULL: nothing happens. */
VIMBRO_API void vimbro_decoder_reset(vimbro_decoder* decoder);

/* ---- Words and names (for messages and files; no handle) ---- */

/* A short name of the problem ("badCharacter", "sizeMismatch", ...): a static string; "" for a
 * value that is no vimbro_problem. */
VIMBRO_API const char* vimbro_problem_name(vimbro_problem problem);

/* What a fault of this problem and detail means, in words, for a message "FILE:LINE: what": the
 * length of the words, without a zero byte. They are written to out, followed by a zero byte, only
 * when capacity is more than that length; otherwise nothing is written (call again with a larger
 * buffer; out may be NULL with capacity 0). A problem outside the list above has words too
 * ("damaged input"). Allocates: on no memory, 0 and nothing written. */
VIMBRO_API size_t vimbro_describe(vimbro_problem problem, size_t detail, char* out, size_t capacity);
/* (A fault whose words need more than its detail, such as VIMBRO_SIZE_MISMATCH with its sizes,
 * is worded whole by vimbro_decoder_describe().) */

/* The header name (size bytes at name) reduced to a safe local file name, as vimbro-decode names
 * files: its last component ("/" and "\" separate them, a drive prefix such as "C:" is dropped).
 * The result is the tail of name itself: a pointer into name, its length in *local_size. NULL when
 * that leaves "", "." or "..", or holds a control byte or, in UTF-8, a character that would show
 * the name as another: a C1 control (U+0080 to U+009F), a character that turns the direction of
 * the text (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), a line or paragraph
 * separator (U+2028, U+2029) or one that shows as nothing (U+200B to U+200D, U+2060, U+FEFF);
 * the caller then names the file itself. NULL also for a NULL name with size > 0 or a NULL
 * local_size (refused). Allocates, and says NULL when it cannot (the caller names the file
 * itself then too). */
VIMBRO_API const char* vimbro_local_name(const char* name, size_t size, size_t* local_size);

/* name (size bytes) with every control byte and every byte from 128 on written as \xHH, for
 * messages: the length of that form, without a zero byte. Written to out, followed by a zero
 * byte, only when capacity is more than that length; otherwise nothing is written. NULL name with
 * size > 0: 0, nothing written. Allocates: on no memory, 0 and nothing written. */
VIMBRO_API size_t vimbro_printable(const char* name, size_t size, char* out, size_t capacity);

/* ---- Repair data (vimbro::Repairer, vimbro/repair.h) ---- */

/* An encoder as vimbro_encoder_create_with() makes it that also writes repair data after the
 * trailer: parity lines for about percent (1 to 100) of the body's lines, laid out for exactly
 * input_size bytes. Refused (VIMBRO_BAD_OPTIONS) for percent 0 or above 100, options without the
 * envelope, or a size too large to lay out (about 140 GB). The encoder holds the parity, about
 * percent per cent of input_size, from its making; vimbro_encode() takes no byte past
 * input_size (it returns VIMBRO_REFUSED with *consumed the bytes taken up to it), and
 * vimbro_finish() refuses (VIMBRO_REFUSED, nothing written) while fewer were taken. */
VIMBRO_API vimbro_encoder* vimbro_encoder_create_repairing(const char* name, size_t size,
                                                           const vimbro_encode_options* options,
                                                           unsigned percent, uint64_t input_size,
                                                           vimbro_error* error);
/* Where an encoder with repair data keeps it as it is made (vimbro::EncodeStore): the parity
 * lines (line q at q * 51) and the slices' checks (check i at i * 4, big-endian). */
typedef enum vimbro_encode_area {
  VIMBRO_ENCODE_AREA_PARITY = 0,
  VIMBRO_ENCODE_AREA_CHECKS = 1,
} vimbro_encode_area;

/* The caller's store for an encoder's repair data: write and read return non-zero on success.
 * The encoder reads back only bytes that it wrote before in the same text (since its making or
 * its last vimbro_encoder_reset()). */
typedef struct vimbro_encode_store {
  void* context;
  int (*write)(void* context, vimbro_encode_area area, uint64_t offset, const unsigned char* bytes,
               size_t size);
  int (*read)(void* context, vimbro_encode_area area, uint64_t offset, unsigned char* bytes, size_t size);
} vimbro_encode_store;

/* An encoder as vimbro_encoder_create_repairing() makes it (refused for the same arguments, and
 * with VIMBRO_BAD_OPTIONS for a NULL store or a NULL write or read) that keeps the parity and the
 * checks in store (copied) instead of in memory: it holds a bounded working set whatever
 * input_size is, at most 5,058,560 bytes (a batch of the body's lines, a window of parity lines and one of
 * checks; smaller for a small input), and calls store only from vimbro_encode() and
 * vimbro_finish(). A store call that fails ends the text: that call returns
 * VIMBRO_ENCODE_STORE_FAILED, with *consumed and *written what it took and wrote (the text so
 * far, which will never be complete: drop it; a failure before the end marker leaves it out), and
 * every later vimbro_encode() and vimbro_finish() returns VIMBRO_ENCODE_STORE_FAILED, taking and
 * writing nothing, until vimbro_encoder_reset() starts the text again. */
VIMBRO_API vimbro_encoder* vimbro_encoder_create_storing(const char* name, size_t size,
                                                         const vimbro_encode_options* options,
                                                         unsigned percent, uint64_t input_size,
                                                         const vimbro_encode_store* store,
                                                         vimbro_error* error);

/* The size of its text, repair data included; 0 for what vimbro_encoder_create_repairing()
 * refuses. */
VIMBRO_API uint64_t vimbro_encoded_size_repairing(uint64_t name_length, uint64_t n,
                                                  const vimbro_encode_options* options, unsigned percent);

/* The store's areas (vimbro::RepairArea). */
typedef enum vimbro_repair_area {
  VIMBRO_AREA_RECEIVED = 0,     /* the body's lines as they arrived, line n at n * 51 */
  VIMBRO_AREA_REPAIR_LINES = 1, /* the repair data's lines, likewise */
  VIMBRO_AREA_FILE = 2,         /* the rebuilt file, byte n at n */
} vimbro_repair_area;

/* What became of a section (vimbro::RepairOutcome). */
typedef enum vimbro_repair_outcome {
  VIMBRO_REBUILT = 0,        /* the file is in VIMBRO_AREA_FILE, its size and check value hold */
  VIMBRO_BEYOND_REPAIR = 1,  /* more lines damaged than the repair data rebuilds: nothing rebuilt */
  VIMBRO_NO_REPAIR_DATA = 2, /* the repair data's envelope lines (or the name it carries) were lost */
  VIMBRO_WRONG_CHECK = 3,    /* rebuilt, but the bytes fail the check value: nothing rebuilt */
  VIMBRO_STORE_FAILED = 4,   /* a store call failed */
} vimbro_repair_outcome;

/* A section's report (vimbro::RepairReport); name (name_length bytes, no zero byte after them)
 * and words (the report in words, zero-terminated, as vimbro::describe() gives them) are valid
 * during the call that hands it out only. */
typedef struct vimbro_repair_report {
  vimbro_repair_outcome outcome;
  const char* name;
  size_t name_length;
  uint64_t size;          /* the file's size */
  size_t first_line;      /* the line of the section's prelude in the text read */
  size_t last_line;       /* the line of its repair data's last envelope line */
  uint64_t rebuilt_lines; /* the body's lines rebuilt */
  uint64_t damaged_lines; /* the body's lines lost or damaged */
  uint64_t capacity;      /* the lines that the repair data rebuilds, spread evenly */
  int header_rebuilt;     /* 1: the header name came from the repair data */
  int trailer_rebuilt;    /* 1: the size and check value came from the repair data */
  const char* words;
} vimbro_repair_report;

/* The caller's store, as vimbro::RepairStore: write and read return non-zero on success (a read
 * of bytes never written gives zero bytes); clear (may be NULL) forgets every area when a
 * section starts; done (may be NULL) takes each report while the file is in the store. */
typedef struct vimbro_repair_store {
  void* context;
  int (*write)(void* context, vimbro_repair_area area, uint64_t offset, const unsigned char* bytes,
               size_t size);
  int (*read)(void* context, vimbro_repair_area area, uint64_t offset, unsigned char* bytes, size_t size);
  int (*clear)(void* context);
  void (*done)(void* context, const vimbro_repair_report* report);
} vimbro_repair_store;

typedef struct vimbro_repairer vimbro_repairer;

/* A repairer that reads a text again and rebuilds the sections with repair data in it through
 * store (copied; write and read must not be NULL: else NULL, VIMBRO_BAD_OPTIONS). Allocates; free
 * it with vimbro_repairer_destroy(). */
VIMBRO_API vimbro_repairer* vimbro_repairer_create(const vimbro_repair_store* store, vimbro_error* error);
VIMBRO_API void vimbro_repairer_destroy(vimbro_repairer* repairer);
/* Rebuild only the sections that hold one of the count lines (the lines of a decoder's faults).
 * 0 on a NULL handle or a NULL lines with count > 0, or on no memory; else 1. */
VIMBRO_API int vimbro_repairer_select(vimbro_repairer* repairer, const size_t* lines, size_t count);
/* The next piece of the text, any size; the reports come through the store's done. 0 on a NULL
 * handle, a NULL text with size > 0 or no memory (the repairer is then to be destroyed); else 1. */
VIMBRO_API int vimbro_repairer_feed(vimbro_repairer* repairer, const char* text, size_t size);
/* The end of the text: a section still open is rebuilt with what came. 0 as for feed; else 1. */
VIMBRO_API int vimbro_repairer_finish(vimbro_repairer* repairer);

/* ---- Parts (vimbro::Joiner, vimbro/join.h) ---- */

/* Where a section stands among the parts of a file (vimbro::PartPlace): part 0 when it is none. */
typedef struct vimbro_part_place {
  uint64_t part; /* from 1 */
  uint64_t parts;
  int parity;          /* 1: the section holds the part's parity lines, not its piece */
  uint64_t offset;     /* where its bytes go: into the file, or into the parity lines' bytes */
  uint64_t piece_size; /* the bytes of every piece but the last */
  uint64_t file_size;
  unsigned char file_xxh128[16];
  unsigned percent; /* the parity that the parts carry; 0: none */
} vimbro_part_place;

/* The current section (the one vimbro_decoder_name() names) as a part of a file into *place: 1
 * when it is one, else 0 (and *place has part 0). 0 for a NULL decoder or place, nothing written. */
VIMBRO_API int vimbro_decoder_part(const vimbro_decoder* decoder, vimbro_part_place* place);
/* The same for the last prelude read, whether or not a section followed it: a fault from then on
 * may concern a part of that file. */
VIMBRO_API int vimbro_decoder_part_prelude(const vimbro_decoder* decoder, vimbro_part_place* place);

/* The file's name from a part's header name (vimbro::joined_name()): its length, and the name
 * with a zero byte written to out when capacity is more than that length. 0 and nothing written
 * when the header name does not end as the part's number says, for a NULL place or a NULL header
 * with size > 0, and on no memory. */
VIMBRO_API size_t vimbro_joined_name(const char* header, size_t size, const vimbro_part_place* place,
                                     char* out, size_t capacity);

/* The store's areas (vimbro::JoinArea). */
typedef enum vimbro_join_area {
  VIMBRO_JOIN_FILE = 0,   /* the file, byte n at n */
  VIMBRO_JOIN_PARITY = 1, /* the parts' parity lines, line q at q * 51 */
} vimbro_join_area;

/* The caller's store, as vimbro::JoinStore: write and read return non-zero on success. */
typedef struct vimbro_join_store {
  void* context;
  int (*write)(void* context, vimbro_join_area area, uint64_t offset, const unsigned char* bytes,
               size_t size);
  int (*read)(void* context, vimbro_join_area area, uint64_t offset, unsigned char* bytes, size_t size);
} vimbro_join_store;

/* What became of a part's section (vimbro::PartTaken). */
typedef enum vimbro_part_taken {
  VIMBRO_PART_TAKEN = 0,        /* the first copy of its part: it counts */
  VIMBRO_PART_COPY = 1,         /* its part was taken before, with the same bytes */
  VIMBRO_PART_CONFLICT = 2,     /* its part was taken before, with other bytes */
  VIMBRO_PART_MISFIT = 3,       /* its size does not fit its part, or no section was started */
  VIMBRO_PART_STORE_FAILED = 4, /* a store call failed */
} vimbro_part_taken;

/* What became of the file (vimbro::JoinOutcome). */
typedef enum vimbro_join_outcome {
  VIMBRO_JOIN_WHOLE = 0,        /* every part arrived: the file is in VIMBRO_JOIN_FILE, checked */
  VIMBRO_JOIN_REBUILT = 1,      /* the parts missing were rebuilt from the parity, checked */
  VIMBRO_JOIN_MISSING = 2,      /* parts are missing and the parts carry no parity */
  VIMBRO_JOIN_BEYOND = 3,       /* more is missing than the parity that arrived rebuilds */
  VIMBRO_JOIN_WRONG_CHECK = 4,  /* the joined file fails the whole file's check value */
  VIMBRO_JOIN_STORE_FAILED = 5, /* a store call failed */
} vimbro_join_outcome;

typedef struct vimbro_join_report {
  vimbro_join_outcome outcome;
  uint64_t size;
  uint64_t parts;
  unsigned percent;
  uint64_t missing; /* the parts whose pieces did not arrive: vimbro_joiner_missing() names them */
  uint64_t spare;   /* whole or rebuilt with parity: how many more parts could have been lost */
} vimbro_join_report;

typedef struct vimbro_joiner vimbro_joiner;

/* The join of file name (size bytes), whose first part seen is at *place, through *store (copied;
 * write and read must not be NULL, place must be a part: else NULL, VIMBRO_BAD_OPTIONS; a name
 * that no header can carry: VIMBRO_BAD_NAME). Allocates; free it with vimbro_joiner_destroy(). */
VIMBRO_API vimbro_joiner* vimbro_joiner_create(const char* name, size_t size, const vimbro_part_place* place,
                                               const vimbro_join_store* store, vimbro_error* error);
VIMBRO_API void vimbro_joiner_destroy(vimbro_joiner* joiner);
/* 1 when the part (its file's name, its place) is one of the joiner's file, else 0 (and for NULL
 * arguments). */
VIMBRO_API int vimbro_joiner_belongs(const vimbro_joiner* joiner, const char* name, size_t size,
                                     const vimbro_part_place* place);
/* A section of the file starts at *place; its bytes follow, then end or abandon. Ignored for a
 * NULL argument or a place that does not belong. */
VIMBRO_API void vimbro_joiner_start(vimbro_joiner* joiner, const vimbro_part_place* place);
VIMBRO_API void vimbro_joiner_add(vimbro_joiner* joiner, const void* bytes, size_t size);
/* The section passed every check of the decoder. VIMBRO_PART_MISFIT for a NULL joiner. */
VIMBRO_API vimbro_part_taken vimbro_joiner_end(vimbro_joiner* joiner);
/* The section failed: it does not count. */
VIMBRO_API void vimbro_joiner_abandon(vimbro_joiner* joiner);
/* 1 when every piece has been taken. */
VIMBRO_API int vimbro_joiner_whole(const vimbro_joiner* joiner);
/* Joins the file (rebuilds what is missing where the parity allows, and checks it) and fills
 * *report; 1, or 0 for a NULL argument or no memory, nothing done. */
VIMBRO_API int vimbro_joiner_finish(vimbro_joiner* joiner, vimbro_join_report* report);
/* The parts whose pieces have not been taken, ascending: their count, and the first capacity of
 * them written to out (NULL with capacity 0 asks for the count). 0 for a NULL joiner. */
VIMBRO_API size_t vimbro_joiner_missing(const vimbro_joiner* joiner, uint64_t* out, size_t capacity);
/* The last report of vimbro_joiner_finish() in words (vimbro::describe()), as vimbro_describe()
 * hands words out; 0 before it. */
VIMBRO_API size_t vimbro_joiner_describe(const vimbro_joiner* joiner, char* out, size_t capacity);

/* ---- The receiver (vimbro::Receiver, vimbro/receiver.h) ---- */

/* The one place of the rules of receiving: a decoder, a repairer beside it, the joins of parts and
 * the copies of sections; its events carry their outcome (see vimbro/receiver.h for the rules).
 *
 *   vimbro_receiver* receiver = vimbro_receiver_create(NULL, NULL, &error);  in memory, defaults
 *   vimbro_received event;
 *   for each input: for each piece: vimbro_receiver_feed(receiver, piece, size);
 *                     while (vimbro_receiver_next(receiver, out, sizeof out, &event) !=
 *                            VIMBRO_RECEIVED_NEED_INPUT) ... VIMBRO_RECEIVED_FILE: vimbro_receiver_file() ...
 *                   vimbro_receiver_finish_input() (the last: vimbro_receiver_finish()), then the same
 *                   loop to VIMBRO_RECEIVED_INPUT_DONE (VIMBRO_RECEIVED_FINISHED)
 *   vimbro_receiver_destroy(receiver);
 */

/* Where a receiver keeps what must wait (vimbro::Store): numbered areas of bytes, written and read
 * at offsets. The receiver asks for areas by number, from 0 up, and releases each when it no
 * longer needs it; the numbers of released areas are not used again. write and read return
 * non-zero on success (a read of bytes never written gives zero bytes); a failure ends what the
 * area held with a store failure, never with other bytes. release may be NULL. */
typedef struct vimbro_store {
  void* context;
  int (*write)(void* context, uint32_t area, uint64_t offset, const unsigned char* bytes, size_t size);
  int (*read)(void* context, uint32_t area, uint64_t offset, unsigned char* bytes, size_t size);
  void (*release)(void* context, uint32_t area);
} vimbro_store;

/* How a receiver reads (vimbro::ReceiveOptions). */
typedef struct vimbro_receive_options {
  int join;             /* non-zero: parts are joined into their files; 0: each part is a section */
  uint64_t copy_key[8]; /* the key of the digests that tell a classic section's copy (draw it at
                           random for each run, so that no text can be made to look like a copy) */
} vimbro_receive_options;

/* The options a receiver takes by default: parts joined, the library's fixed key. */
VIMBRO_API vimbro_receive_options vimbro_default_receive_options(void);

/* The receiver's events (vimbro::ReceivedKind, in its order). */
typedef enum vimbro_received_kind {
  VIMBRO_RECEIVED_NEED_INPUT = 0,    /* every piece fed is read: feed more, or finish_input / finish */
  VIMBRO_RECEIVED_SECTION_START = 1, /* a section whose bytes follow: name, repairs, part; may_be_copy,
                                        repairable */
  VIMBRO_RECEIVED_BYTES = 2,         /* size decoded bytes of that section at the start of the buffer */
  VIMBRO_RECEIVED_SECTION_END = 3,   /* it passed every check: check, check_line, copy_of */
  VIMBRO_RECEIVED_SECTION_HELD = 4,  /* it failed, and its repair data may rebuild it: its bytes count
                                        for nothing; a VIMBRO_RECEIVED_FILE or its faults come later */
  VIMBRO_RECEIVED_PART = 5,          /* a part's section ended: name (its header name), part, taken,
                                        size, check, check_line */
  VIMBRO_RECEIVED_FAULT = 6,         /* fault: nothing answered it; an open section is abandoned */
  VIMBRO_RECEIVED_FILE = 7,          /* a file rebuilt or joined, or why it is not:
                                        vimbro_receiver_file(), vimbro_receiver_read_file() */
  VIMBRO_RECEIVED_INPUT_DONE = 8,    /* after finish_input: the next input may be fed (lines count from 1) */
  VIMBRO_RECEIVED_FINISHED = 9,      /* after finish (or VIMBRO_NO_BUFFER, or a NULL handle): nothing more */
  VIMBRO_RECEIVED_REREAD = 10,       /* after finish_input or finish of an input marked rereadable: its
                                        faults may be answered by its repair data: feed it again from
                                        its start, then call the same again (or at once: they are told) */
} vimbro_received_kind;

typedef struct vimbro_received {
  vimbro_received_kind kind;
  size_t size;             /* BYTES: the bytes placed in the buffer; SECTION_END and PART: the section's
                              bytes; else 0 */
  size_t line;             /* the line it belongs to, in the input it came from */
  size_t input;            /* that input, from 0 (vimbro_receiver_finish_input() counts them) */
  vimbro_fault fault;      /* FAULT; the rest of the fault through vimbro_receiver_fault_*() */
  vimbro_check check;      /* SECTION_END, PART */
  size_t check_line;       /* SECTION_END, PART: the line of its trailer; 0 when not checked */
  size_t copy_of;          /* SECTION_END: the header line of the section (of this input) it is a copy
                              of, whose bytes the caller keeps once; 0: no copy */
  int may_be_copy;         /* SECTION_START: 1 when framed, and named as a section taken before */
  int repairable;          /* SECTION_START: 1 when its prelude announced repair data, so that a
                              failure may end in SECTION_HELD */
  vimbro_part_taken taken; /* PART: what became of it */
} vimbro_received;

/* Where a file of a VIMBRO_RECEIVED_FILE comes from (vimbro::ReceivedFile::Source). */
typedef enum vimbro_file_source {
  VIMBRO_FILE_REBUILT = 0, /* a section rebuilt from its repair data */
  VIMBRO_FILE_JOINED = 1,  /* a file joined from its parts */
  VIMBRO_FILE_SECTION = 2, /* a section named as a part (NAME.003) without a part's prelude, that
                              no file joined took: a section of its own, which waited */
} vimbro_file_source;

/* What became of a file (vimbro::ReceivedFile). name (name_length bytes, no zero byte after them)
 * and words (zero-terminated, words_length bytes before the zero) are valid until the next call
 * of vimbro_receiver_next() or vimbro_receiver_destroy(). */
typedef struct vimbro_received_file {
  vimbro_file_source source;
  int whole;        /* 1: its bytes are in the store and its size and check value hold */
  int store_failed; /* 1: a store call failed: nothing of it is whole */
  const char* name; /* the header name (rebuilt), or the joined file's name */
  size_t name_length;
  uint64_t size;
  size_t line;  /* the header line of the section (rebuilt), of its first part (joined) */
  size_t input; /* where that line stands */
  /* VIMBRO_FILE_REBUILT: the repairer's report (vimbro_repair_report's fields) */
  vimbro_repair_outcome repair_outcome;
  size_t first_line; /* the line of the section's prelude */
  size_t last_line;  /* the line of its repair data's last envelope line */
  /* VIMBRO_FILE_JOINED: the join's report (vimbro_join_report's fields); the missing parts through
     vimbro_receiver_file_missing() */
  vimbro_join_outcome join_outcome;
  uint64_t parts;
  unsigned percent;
  uint64_t missing;
  uint64_t spare;
  /* The report in the words of vimbro-decode -c, after "NAME: " (vimbro::describe()) */
  const char* words;
  size_t words_length;
  vimbro_check check; /* VIMBRO_FILE_SECTION: what its envelope checked */
} vimbro_received_file;

typedef struct vimbro_receiver vimbro_receiver;

/* A receiver that holds what must wait in *store (copied; write and read must not be NULL), or,
 * for a NULL store, in memory of its own (vimbro::MemoryStore), with options (copied; NULL: the
 * defaults). NULL for a store without write or read (VIMBRO_BAD_OPTIONS) or on no memory
 * (VIMBRO_NO_MEMORY); *error (error may be NULL) says which, VIMBRO_OK on success. Allocates,
 * and allocates as it reads (within the bounds that vimbro/receiver.h states); free it with
 * vimbro_receiver_destroy(). */
VIMBRO_API vimbro_receiver* vimbro_receiver_create(const vimbro_store* store,
                                                   const vimbro_receive_options* options,
                                                   vimbro_error* error);
/* Frees the receiver and releases nothing more in the store (a caller's store is the caller's to
 * free); NULL is accepted and does nothing. */
VIMBRO_API void vimbro_receiver_destroy(vimbro_receiver* receiver);

/* The next size bytes of the current input, read in place: they must stay unchanged until next
 * says VIMBRO_RECEIVED_NEED_INPUT. 1 when taken; 0 when refused, with nothing changed: over a
 * piece not read yet, after vimbro_receiver_finish(), after vimbro_receiver_finish_input() until
 * its VIMBRO_RECEIVED_INPUT_DONE was handed out, after VIMBRO_NO_BUFFER, for a NULL receiver and
 * for a NULL text with size > 0. */
VIMBRO_API int vimbro_receiver_feed(vimbro_receiver* receiver, const char* text, size_t size);
/* The current input can be fed again from its start (a file, not a stream), said before its first
 * piece: no repairer reads beside the decoder; VIMBRO_RECEIVED_REREAD asks for the input again when
 * its repair data may answer its faults (vimbro::Receiver::rereadable()). Later than its first
 * piece, and for NULL: nothing happens. */
VIMBRO_API void vimbro_receiver_rereadable(vimbro_receiver* receiver);
/* The current input ends and another follows: next drains it to VIMBRO_RECEIVED_INPUT_DONE, and
 * feed then starts the next input. NULL: nothing happens. */
VIMBRO_API void vimbro_receiver_finish_input(vimbro_receiver* receiver);
/* The last input ends: files whose parts are not all there are rebuilt or told, then
 * VIMBRO_RECEIVED_FINISHED. Right after a VIMBRO_RECEIVED_INPUT_DONE, with nothing fed since, no
 * input more is counted. Later calls change nothing; NULL: nothing happens. */
VIMBRO_API void vimbro_receiver_finish(vimbro_receiver* receiver);

/* The next event into *event, and its kind as the result. Decoded bytes go to out (capacity
 * bytes; 51 or more take whole lines). A capacity of 0 or a NULL out is a VIMBRO_RECEIVED_FAULT
 * with VIMBRO_NO_BUFFER, after which the receiver has stopped: next says
 * VIMBRO_RECEIVED_FINISHED and feed refuses. A NULL event is refused the same way (the receiver
 * stops; VIMBRO_RECEIVED_FAULT is returned). A NULL receiver: VIMBRO_RECEIVED_FINISHED. May
 * allocate; on no memory the receiver stops with a VIMBRO_NO_BUFFER fault (nothing is handed out
 * as read that was not). */
VIMBRO_API vimbro_received_kind vimbro_receiver_next(vimbro_receiver* receiver, char* out, size_t capacity,
                                                     vimbro_received* event);

/* The header name of the section of the events handed out, as vimbro_decoder_name() gives it
 * (any byte, a zero byte included: go by *size); valid until the next call of next. NULL
 * receiver: "" and 0. NULL size: refused, NULL returned. */
VIMBRO_API const char* vimbro_receiver_name(const vimbro_receiver* receiver, size_t* size);
/* The repairs of that section, and their words, as vimbro_decoder_repairs() gives them. */
VIMBRO_API size_t vimbro_receiver_repairs(const vimbro_receiver* receiver, vimbro_repairs* repairs,
                                          char* words, size_t capacity);
/* That section as a part of a file into *place: 1 when it is one, else 0 (and *place has part 0).
 * 0 for a NULL receiver or place, nothing written. */
VIMBRO_API int vimbro_receiver_part(const vimbro_receiver* receiver, vimbro_part_place* place);

/* The rest of the fault of the VIMBRO_RECEIVED_FAULT handed out last, and its words, as
 * vimbro_decoder_fault_*() and vimbro_decoder_describe() give them (all 0 before the first
 * fault, and for NULL; a NULL pointer for a value is not written). */
VIMBRO_API size_t vimbro_receiver_fault_width(const vimbro_receiver* receiver);
VIMBRO_API void vimbro_receiver_fault_sizes(const vimbro_receiver* receiver, uint64_t* decoded,
                                            uint64_t* encoded);
VIMBRO_API void vimbro_receiver_fault_sections(const vimbro_receiver* receiver, uint64_t* first,
                                               uint64_t* last, uint64_t* count);
VIMBRO_API size_t vimbro_receiver_describe(const vimbro_receiver* receiver, char* out, size_t capacity);

/* The file of the last VIMBRO_RECEIVED_FILE into *file: 1, or 0 when no VIMBRO_RECEIVED_FILE was
 * handed out by the last call of next, for a NULL argument (nothing written), and on no memory
 * for its words. Its pointers are valid as the struct says. */
VIMBRO_API int vimbro_receiver_file(vimbro_receiver* receiver, vimbro_received_file* file);
/* The parts of that file (joined) whose pieces did not arrive, ascending: their count, and the
 * first capacity of them written to out (NULL with capacity 0 asks for the count). 0 for a NULL
 * receiver, for a rebuilt file, and when the last call of next handed out no file. */
VIMBRO_API size_t vimbro_receiver_file_missing(const vimbro_receiver* receiver, uint64_t* out,
                                               size_t capacity);
/* Reads size bytes of that file at offset into bytes: 1, or 0 (nothing read for certain) when it
 * is not whole, when the range is past its end, when the store fails, when the last call of next
 * handed out no file, for a NULL receiver and for a NULL bytes with size > 0. */
VIMBRO_API int vimbro_receiver_read_file(vimbro_receiver* receiver, uint64_t offset, void* bytes,
                                         size_t size);

#ifdef __cplusplus
}
#endif

#endif /* VIMBRO_C_H */
