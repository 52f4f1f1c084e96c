// rescomp's script reader, icon reader and table generator; see resource_script.h.
#include "resource_script.h"

#include <fstream>
#include <iterator>
#include <map>

#include "utf.h"

namespace rescomp {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of a multi-byte UTF-8 character
// pass through intact.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// Reads a little-endian number of up to four bytes: 02 01 gives 0x0102. The caller must have
// checked that the bytes exist. The cast to uint8_t keeps a byte of 0x80 or more from being
// sign-extended over the higher bits.
uint32_t Le(std::string_view d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(d[at + static_cast<size_t>(i)])) << (8 * i);
  return v;
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// For a string, `text` is the content with quotes and escapes already resolved. `line` serves
// error messages and also lets Statement require a resource's type on the same line as its name.
struct Token {
  enum Kind { kWord, kNumber, kString, kComma, kEnd } kind = kEnd;
  std::string text;
  int line = 0;
};

class Lexer {
 public:
  Lexer(std::string text, std::string file) : text_(std::move(text)), file_(std::move(file)) {}

  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw ScriptError(file_ + ":" + std::to_string(line) + ": " + what);
  }

  // The list ends with a kEnd token even for an empty script, and Compiler relies on that to look
  // ahead without a bounds check. The position is a member that is never rewound, so a Lexer can
  // be used once.
  std::vector<Token> Tokens() {
    std::vector<Token> out;
    // Stays true across leading blanks, so an indented # still starts a directive. After a token
    // or a comment on the same line, # is an unexpected character.
    bool line_start = true;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
        line_start = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
        continue;
      }
      if (c == '#' && line_start) {
        SkipPreprocessorLine();
        continue;
      }
      line_start = false;
      if (c == '/' && Next() == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        continue;
      }
      if (c == '/' && Next() == '*') {
        // The comment may span lines and advance line_, so its first line is kept for the error
        // message.
        int start = line_;
        pos_ += 2;
        while (pos_ + 1 < text_.size() && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        // The search stops one short of the end, because the last character alone cannot hold the
        // closing pair. Getting there means that no terminator was found.
        if (pos_ + 1 >= text_.size()) Fail(start, "unterminated comment");
        pos_ += 2;
        continue;
      }
      Token t;
      t.line = line_;
      if (c == ',') {
        t.kind = Token::kComma;
        ++pos_;
      } else if (c == '"') {
        t.kind = Token::kString;
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size() || text_[pos_] == '\n') Fail(t.line, "unterminated string");
          char s = text_[pos_++];
          if (s == '"') {
            // A doubled quote stands for one quote and the string goes on: "a""b" reads as a"b.
            if (pos_ < text_.size() && text_[pos_] == '"') {
              t.text += '"';
              ++pos_;
              continue;
            }
            break;
          }
          // A backslash escapes the next character, as in C; "\\" is a single backslash.
          if (s == '\\' && pos_ < text_.size() && text_[pos_] != '\n') s = text_[pos_++];
          t.text += s;
        }
      } else if (c >= '0' && c <= '9') {
        // Takes letters too, so that 0x10 and 10L stay whole. Something like 12ab also becomes one
        // number token here, and Number rejects it later.
        t.kind = Token::kNumber;
        while (pos_ < text_.size() && IsWordChar(text_[pos_])) t.text += text_[pos_++];
      } else if (IsWordChar(c) || c == '.' || c == '\\' || c == '-') {
        // Unquoted words also cover bare file names such as icon.ico.
        t.kind = Token::kWord;
        // A slash may continue a word but not start one, so res/app.ico is a single token, and a
        // // inside a word does not open a comment.
        while (pos_ < text_.size() &&
               (IsWordChar(text_[pos_]) || text_[pos_] == '.' || text_[pos_] == '\\' ||
                text_[pos_] == '/' || text_[pos_] == '-')) {
          t.text += text_[pos_++];
        }
      } else {
        Fail(line_, std::string("unexpected character '") + c + "'");
      }
      out.push_back(std::move(t));
    }
    Token end;
    end.line = line_;
    out.push_back(end);
    return out;
  }

 private:
  static bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  char Next() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }

  void SkipPreprocessorLine() {
    // A backslash at the end continues the directive on the next line.
    while (pos_ < text_.size() && text_[pos_] != '\n') {
      // Steps onto the escaped newline here and past it below, so the loop goes on into the next
      // line. An unescaped newline is left for Tokens, which counts it and sets line_start again.
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
        ++line_;
        ++pos_;
      }
      ++pos_;
    }
  }

  std::string text_;
  std::string file_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Works through the token list one statement at a time, collecting resources and dependencies. The
// script path and the finder are held by reference, so both must outlive the object; CompileScript
// ensures that by using it within one expression.
class Compiler {
 public:
  Compiler(const fs::path& script, const FileFinder& find) : script_(script), find_(find) {}

  CompiledScript Compile(std::string_view text) {
    Lexer lexer(std::string(text), script_.string());
    tokens_ = lexer.Tokens();
    while (Peek().kind != Token::kEnd) Statement();
    return {std::move(resources_), std::move(dependencies_)};
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw ScriptError(script_.string() + ":" + std::to_string(line) + ": " + what);
  }

  const Token& Peek() const { return tokens_[pos_]; }
  // Never moves past kEnd, so a statement cut off by the end of the script can keep taking tokens
  // and gets kEnd each time.
  Token Take() {
    Token t = tokens_[pos_];
    if (t.kind != Token::kEnd) ++pos_;
    return t;
  }

  // Base 0 lets the prefix choose the radix: 0x10 is 16 and 010 is 8. The whole token has to be
  // consumed and the value has to fit 16 bits. For 10L, stoul uses two of three characters and the
  // suffix accounts for the third.
  uint16_t Number(const Token& t, const char* what) {
    size_t used = 0;
    unsigned long v = 0;
    try {
      v = std::stoul(t.text, &used, 0);
    } catch (const std::exception&) {
      // A value too large for stoul ends here; with nothing counted as used, the length check
      // below rejects it.
      used = 0;
    }
    // A trailing L marks a long constant in resource scripts.
    if (used + 1 == t.text.size() && (t.text[used] == 'L' || t.text[used] == 'l')) ++used;
    if (used != t.text.size() || v > 0xFFFF) {
      Fail(t.line, std::string("invalid ") + what + " '" + t.text + "'");
    }
    return static_cast<uint16_t>(v);
  }

  // Names are matched exactly, in upper case, and only those in the tables are known; other
  // languages have to be given as numbers.
  uint16_t LanguagePart(const Token& t, bool primary) {
    if (t.kind == Token::kNumber) return Number(t, "language");
    static const std::map<std::string, uint16_t> kPrimary = {
        {"LANG_NEUTRAL", 0x00}, {"LANG_ENGLISH", 0x09}, {"LANG_JAPANESE", 0x11}};
    static const std::map<std::string, uint16_t> kSub = {{"SUBLANG_NEUTRAL", 0x00},
                                                         {"SUBLANG_DEFAULT", 0x01}};
    const auto& names = primary ? kPrimary : kSub;
    auto it = names.find(t.text);
    if (it == names.end()) Fail(t.line, "unknown language '" + t.text + "'; use a number");
    return it->second;
  }

  void Statement() {
    Token first = Take();
    if (first.kind == Token::kWord && first.text == "LANGUAGE") {
      Token primary = Take();
      if (Take().kind != Token::kComma) Fail(primary.line, "expected ',' in LANGUAGE");
      Token sub = Take();
      // The sublanguage goes above the ten bits of the primary language: LANG_ENGLISH with
      // SUBLANG_DEFAULT gives 1 << 10 | 9, which is 0x0409. The result applies to the resources
      // that follow, until the next LANGUAGE statement.
      language_ =
          static_cast<uint16_t>(LanguagePart(sub, false) << 10 | LanguagePart(primary, true));
      return;
    }
    if (first.kind != Token::kWord && first.kind != Token::kNumber) {
      Fail(first.line, "expected a resource name or LANGUAGE");
    }
    if (first.kind == Token::kWord) CheckUtf8(first, "resource name");
    // An Id holds either a name or a number, and an empty name marks the numeric kind. Names are
    // upper-cased, so the script's spelling of their ASCII letters does not matter.
    Id name = first.kind == Token::kNumber ? Id{"", Number(first, "resource id")}
                                           : Id{Upper(first.text), 0};
    Token type_token = Take();
    // Without the line check, a statement with its type missing would take the next line's
    // resource name as the type, and the error would point to the wrong place.
    if (type_token.kind == Token::kEnd || type_token.line != first.line) {
      Fail(first.line, "expected a resource type after '" + first.text + "'");
    }
    if (type_token.kind == Token::kString) {
      Fail(type_token.line, "expected a resource type, found a string");
    }
    Id type;
    std::string type_word = Upper(type_token.text);
    if (type_token.kind == Token::kNumber) {
      type = Id{"", Number(type_token, "resource type")};
    } else if (type_word == "RCDATA" || type_word == "RT_RCDATA") {
      type = Id{"", kRtRcdata};
    } else if (type_word == "RT_MANIFEST") {
      type = Id{"", kRtManifest};
    } else if (type_word == "ICON") {
      // The script's name goes to the group directory. The single images are numbered by
      // IconResources instead.
      type = Id{"", kRtGroupIcon};
    } else if (type_word == "STRINGTABLE" || type_word == "DIALOG" || type_word == "DIALOGEX" ||
               type_word == "MENU" || type_word == "VERSIONINFO" || type_word == "BITMAP" ||
               type_word == "CURSOR" || type_word == "ACCELERATORS") {
      // These need a format of their own, so they are refused here; otherwise the branch below
      // would accept them as custom type names and store the file's raw bytes.
      Fail(type_token.line, "resource type " + type_word + " is not supported");
    } else {
      CheckUtf8(type_token, "resource type");
      type = Id{type_word, 0};
    }
    // Memory flags are meaningless here and on any current Windows.
    static const char* kFlags[] = {"DISCARDABLE", "PRELOAD", "LOADONCALL", "MOVEABLE",
                                   "FIXED",       "PURE",    "IMPURE",     "SHARED"};
    for (;;) {
      bool flag = false;
      // Flags are compared as written, so only the upper-case spelling is skipped; a lower-case
      // one would be taken as the file name.
      for (const char* f : kFlags) flag = flag || (Peek().kind == Token::kWord && Peek().text == f);
      if (!flag) break;
      Take();
    }
    Token file = Take();
    if (file.kind == Token::kWord && (file.text == "BEGIN" || file.text == "{")) {
      Fail(file.line, "inline resource data is not supported; put it in a file");
    }
    if (file.kind != Token::kString && file.kind != Token::kWord) {
      Fail(type_token.line, "expected a file name");
    }
    std::string data = Find(file);
    // Only the script's file name is used, so the generated comment does not depend on the folder
    // the script was compiled from.
    std::string origin = script_.filename().string() + ":" + std::to_string(first.line);
    if (type.name.empty() && type.number == kRtGroupIcon) {
      try {
        // The counter is shared by all ICON statements of the script, which keeps image ids
        // unique: if the first icon holds three images they get 1 to 3, and the next icon starts
        // at 4.
        for (Resource& r : IconResources(data, name, language_, &icon_id_, origin))
          resources_.push_back(std::move(r));
      } catch (const IconError& e) {
        // The icon reader knows nothing of the script, so its error is raised again with the
        // script's name and line.
        Fail(file.line, "\"" + file.text + "\" is not a valid icon file: " + e.what());
      }
      return;
    }
    resources_.push_back(
        {type, name, language_, std::vector<uint8_t>(data.begin(), data.end()), origin});
  }

  // Names are emitted as u"..." literals: a byte that is not UTF-8 would not compile there.
  void CheckUtf8(const Token& t, const char* what) const {
    // Only the success of the conversion matters; the UTF-16 result is discarded.
    std::u16string ignored;
    if (!utf::TryUtf8ToUtf16(t.text, &ignored, nullptr)) {
      std::string shown;
      for (char c : t.text) {
        auto b = static_cast<unsigned char>(c);
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Each byte outside ASCII is shown as hex, so that the message itself stays plain text:
        // byte E9 appears as \xE9.
        shown += b < 0x80 ? std::string(1, c) : std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
      }
      Fail(t.line, std::string(what) + " '" + shown + "' is not valid UTF-8");
    }
  }

  // Each successful lookup adds the file's path to the dependencies, so a file named twice is
  // listed twice. The finder describes where it looked through `searched`, which is used only for
  // the error.
  std::string Find(const Token& file) {
    std::string searched;
    std::optional<NamedFile> found = find_(file.text, &searched);
    if (!found) {
      Fail(file.line, "cannot find file \"" + file.text + "\" (looked for:" + searched + ")");
    }
    dependencies_.push_back(std::move(found->path));
    return std::move(found->data);
  }

  const fs::path& script_;
  const FileFinder& find_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  uint16_t language_ = 0;
  // The last image id handed out; IconResources increments it before use, so the first image gets
  // 1.
  uint16_t icon_id_ = 0;
  std::vector<Resource> resources_;
  std::vector<std::string> dependencies_;
};

// Quotes and backslashes are escaped to keep the literal intact: A\B is written as u"A\\B". Bytes
// outside ASCII are copied unchanged, which is why Statement checks names with CheckUtf8 first.
std::string CxxString(const std::string& ascii) {
  std::string s = "u\"";
  for (char c : ascii) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

}  // namespace

// Writes one byte array per resource and then a table of entries pointing to them. The index in
// kData0, kData1 and so on is the only link between the two loops, so both must go through the
// resources in the same order.
std::string GenerateTable(const std::vector<Resource>& resources, const fs::path& script) {
  std::string out;
  out += "// Generated by rescomp from " + script.filename().string() + "; edit the script.\n";
  out += "#include \"core/resource_table.h\"\n\nnamespace {\n\n";
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    out += "// " + r.origin + "\n";
    out += "alignas(4) const unsigned char kData" + std::to_string(i) + "[] = {";
    for (size_t b = 0; b < r.data.size(); ++b) {
      if (b % 16 == 0) out += "\n   ";
      out += " 0x";
      out += kHex[r.data[b] >> 4];
      out += kHex[r.data[b] & 15];
      out += ',';
    }
    // C++ has no zero-length arrays, so an empty resource gets one filler byte. The size in its
    // entry is still 0.
    if (r.data.empty()) out += "0";
    out += "\n};\n";
  }
  out += "\nconst winsys::core::ResourceEntry kEntries[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    auto id = [](const Id& v) {
      return (v.name.empty() ? std::string("nullptr") : CxxString(v.name)) + ", " +
             std::to_string(v.number);
    };
    // The order is type name and number, resource name and number, language, data and size. It
    // must match the fields of ResourceEntry, as must the placeholder row below.
    out += "    {" + id(r.type) + ", " + id(r.name) + ", " + std::to_string(r.language) +
           ", kData" + std::to_string(i) + ", " + std::to_string(r.data.size()) + "},\n";
  }
  // The placeholder only keeps the array from being empty; the registration below still receives a
  // count of 0.
  if (resources.empty()) out += "    {nullptr, 0, nullptr, 0, 0, nullptr, 0},\n";
  out += "};\n\nconst winsys::core::ResourceRegistration kRegistration(kEntries, " +
         std::to_string(resources.size()) + ");\n\n}  // namespace\n";
  return out;
}

// The returned function owns its copies of the script path and folders, so it can be kept after
// the arguments are gone.
FileFinder FindOnDisk(fs::path script, std::vector<fs::path> include_dirs) {
  return [script = std::move(script), include_dirs = std::move(include_dirs)](
             const std::string& name, std::string* searched) -> std::optional<NamedFile> {
    fs::path relative(name);
    std::vector<fs::path> candidates;
    if (relative.is_absolute()) {
      candidates.push_back(relative);
    } else {
      // The script's own folder comes before the include folders, and the first candidate that is
      // a regular file wins.
      candidates.push_back(script.parent_path() / relative);
      for (const fs::path& dir : include_dirs) candidates.push_back(dir / relative);
    }
    for (const fs::path& c : candidates) {
      std::error_code error;
      // With the error argument, a missing candidate counts as not found instead of throwing. A
      // file that exists but cannot be opened makes ReadFile throw, and later candidates are not
      // tried.
      if (fs::is_regular_file(c, error)) return NamedFile{ReadFile(c), fs::absolute(c).string()};
    }
    for (const fs::path& c : candidates) *searched += " " + c.string();
    return std::nullopt;
  };
}

CompiledScript CompileScript(std::string_view text, const fs::path& script,
                             const FileFinder& find) {
  return Compiler(script, find).Compile(text);
}

// An .ico file becomes one RT_ICON per image (numbered on from the script's previous icons)
// and an RT_GROUP_ICON directory whose entries name those images by id.
std::vector<Resource> IconResources(std::string_view ico, const Id& name, uint16_t language,
                                    uint16_t* last_icon_id, const std::string& origin) {
  if (ico.size() < 6) throw IconError("too short");
  if (Le(ico, 0, 2) != 0 || Le(ico, 2, 2) != 1) throw IconError("wrong header");
  uint32_t count = Le(ico, 4, 2);
  if (count == 0) throw IconError("no images");
  // The header takes 6 bytes and each directory entry 16, so two images need at least 38 bytes.
  // After this check the loop can read each entry without testing bounds again.
  if (ico.size() < 6 + 16 * static_cast<size_t>(count)) throw IconError("truncated directory");
  // Ids are 16 bits wide. With 65530 already used, five more images fit and a sixth is refused
  // here, before the counter has moved.
  if (count > 0xFFFFu - *last_icon_id) throw IconError("more than 65535 icon images in all");
  std::vector<Resource> out;
  std::vector<uint8_t> group;
  PutLe(group, 0, 2);
  PutLe(group, 1, 2);
  PutLe(group, count, 2);
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = 6 + 16 * static_cast<size_t>(i);
    uint32_t size = Le(ico, e + 8, 4);
    uint32_t offset = Le(ico, e + 12, 4);
    // Testing the offset first keeps the subtraction from wrapping, and comparing with the
    // remainder avoids a 32-bit overflow in offset + size. In a 100-byte file, offset 90 with size
    // 20 fails because only 10 bytes remain.
    if (offset > ico.size() || size > ico.size() - offset || size == 0) {
      throw IconError("image " + std::to_string(i + 1) + " lies outside the file");
    }
    auto id = static_cast<uint16_t>(++*last_icon_id);
    out.push_back({Id{"", kRtIcon}, Id{"", id}, language,
                   std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + size),
                   origin});
    // GRPICONDIRENTRY: the ICONDIRENTRY's first 12 bytes, then the image's id.
    group.insert(group.end(), ico.begin() + static_cast<std::ptrdiff_t>(e),
                 ico.begin() + static_cast<std::ptrdiff_t>(e + 12));
    // The 2-byte id takes the place of the entry's 4-byte file offset, so a group entry is 14
    // bytes long instead of 16.
    PutLe(group, id, 2);
  }
  // The directory comes after its images because it is complete only once each of them has an id.
  // For three images it holds 6 + 3 * 14 = 48 bytes.
  out.push_back({Id{"", kRtGroupIcon}, name, language, std::move(group), origin});
  return out;
}

}  // namespace rescomp
