// Writes the encoded text file of a large input quickly, with buffered I/O, to make benchmark
// inputs that vimbro itself would take minutes to write. Usage: fast_encode INPUT NAME OUTPUT
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 4) return 2;
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!in || !out) return 1;
  std::string text = std::string("+++ZQFile: ") + argv[2] + "\r\n+++ZQBegin+++\r\n";
  std::vector<unsigned char> bytes(51 * 4096);
  auto digit = [](unsigned value) { return static_cast<char>(48 + (value & 63)); };
  auto append_group = [&](const unsigned char* b) {
    text += digit(b[0] >> 2);
    text += digit((b[0] & 3) << 4 | b[1] >> 4);
    text += digit((b[1] & 15) << 2 | b[2] >> 6);
    text += digit(b[2]);
  };
  std::size_t got;
  std::size_t left = 0;  // bytes of a short block carried to the end
  while ((got = std::fread(bytes.data() + left, 1, bytes.size() - left, in)) > 0) {
    got += left;
    std::size_t whole = got / 51 * 51;
    for (std::size_t at = 0; at < whole; at += 3) {
      append_group(&bytes[at]);
      if ((at + 3) % 51 == 0) text += "\r\n";
    }
    left = got - whole;
    for (std::size_t i = 0; i < left; ++i) bytes[i] = bytes[whole + i];
    std::fwrite(text.data(), 1, text.size(), out);
    text.clear();
  }
  std::size_t at = 0;
  for (; at + 3 <= left; at += 3) append_group(&bytes[at]);
  if (left - at == 1) {
    text += digit(bytes[at] >> 6);
    text += digit(bytes[at]);
  } else if (left - at == 2) {
    unsigned w = bytes[at] << 8 | bytes[at + 1];
    text += digit(w >> 12);
    text += digit(w >> 6);
    text += digit(w);
  }
  text += "\r\n+++ZQEnd+++";
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0 && std::fclose(in) == 0 ? 0 : 1;
}
