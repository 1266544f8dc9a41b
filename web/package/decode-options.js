// The decoder's options in full, checked before anything is made: nothing, or an object of join (a
// boolean); for a DecoderStream also joiner, a PartsJoiner (not with join false). Anything else is
// refused with VimbroError('options'), as the encoder's options are (encoding.js).
import { VimbroError } from './errors.js';
import { PartsJoiner } from './parts-joiner.js';

export function decodeOptions(options, keys = ['join']) {
  if (options === undefined) return { join: true, joiner: null };
  if (options === null || typeof options !== 'object' || Array.isArray(options))
    throw new VimbroError('options', `the options must be an object, not ${options === null ? 'null' : Array.isArray(options) ? 'an array' : typeof options}`);
  for (const key of Object.keys(options))
    if (!keys.includes(key)) throw new VimbroError('options', `the options have no key ${JSON.stringify(key)} (${keys.join(', ')})`);
  const { join = true, joiner = undefined } = options;
  if (typeof join !== 'boolean') throw new VimbroError('options', `join must be true or false, not ${typeof join}`);
  if (joiner !== undefined && !(joiner instanceof PartsJoiner)) throw new VimbroError('options', 'joiner must be a PartsJoiner');
  if (joiner !== undefined && !join) throw new VimbroError('options', 'a joiner joins: it cannot go with join false');
  return { join, joiner: joiner ?? null };
}

