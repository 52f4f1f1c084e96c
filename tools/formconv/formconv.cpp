// formconv: converts a form between its readable text and the binary stream.
//   formconv --to-binary in.form out.bin
//   formconv --to-text in.bin out.form
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "form_text.h"
#include "forms/exceptions.h"
#include "forms/stream/form_stream.h"

namespace {

// The file is opened in binary mode because the same function loads text forms and binary streams,
// and newline translation would corrupt the latter. An empty file gives an empty string rather
// than an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes through a temporary file, so that a failed run never leaves a half-written output for
// the build to pick up.
void WriteFile(const std::string& path, const void* data, size_t size) {
  // The temporary sits next to the target, so the rename stays within one directory.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + temporary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Buffered output may only fail when it reaches the disk, and the stream's destructor would
    // swallow that error. Flushing here reports it before the rename can replace a good file. The
    // enclosing block then closes the file ahead of the rename.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) throw std::runtime_error("cannot replace " + path + ": " + error.message());
}

int Usage() {
  std::cerr << "usage: formconv --to-binary in.form out.bin\n"
               "       formconv --to-text in.bin out.form\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::string mode = argv[1], input = argv[2], output = argv[3];
  try {
    std::string data = ReadFile(input);
    if (mode == "--to-binary") {
      // The whole conversion finishes in memory before WriteFile touches the disk, so a form that
      // fails to parse leaves the previous output as it was.
      std::vector<uint8_t> stream =
          forms::stream::WriteStream(formconv::ParseTextForm(data, input));
      WriteFile(output, stream.data(), stream.size());
    } else if (mode == "--to-text") {
      std::string text =
          formconv::PrintTextForm(forms::stream::ReadStream(data.data(), data.size()));
      WriteFile(output, text.data(), text.size());
    } else {
      return Usage();
    }
  } catch (const forms::Exception& e) {
    std::cerr << "formconv: " << input << ": " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // ReadFile and WriteFile already put the path concerned in their messages, so the input name
    // is not added here as it is above.
    std::cerr << "formconv: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
