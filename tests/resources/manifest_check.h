// The program's manifest, checked by what it says rather than against the file it was made from:
// a small XML reading (declaration, elements, attributes, namespaces) of just what a manifest
// uses, and the values that select the visual style and the execution level.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace manifest_check {

// Turns a manifest's XML into a tree of elements and checks that tree with gtest. Reader moves one
// position, at_, through the text: Read takes the optional declaration, then ReadElement calls
// itself for each child and hands its namespace down, so that an element without an xmlns of its
// own gets its parent's. Input outside the small grammar ends in Fail, which throws;
// ExpectProgramManifest turns that into a test failure, and otherwise walks down the tree with
// Child and compares values through Attribute.
struct Element {
  std::string name;   // the local name, without a prefix
  std::string xmlns;  // the namespace it is in, inherited from its ancestors
  std::map<std::string, std::string> attributes;  // as written, xmlns included
  std::vector<std::unique_ptr<Element>> children;

  // The only child named `child`, or nullptr when there is none or more than one.
  const Element* Child(const std::string& child) const {
    const Element* found = nullptr;
    for (const auto& c : children) {
      if (c->name != child) continue;
      if (found != nullptr) return nullptr;
      found = c.get();
    }
    return found;
  }
  // A missing attribute comes back as a visible marker, so an EXPECT_EQ on it fails with a
  // readable message, and an EXPECT_NE against the marker tests that the attribute is there.
  std::string Attribute(const std::string& key) const {
    auto it = attributes.find(key);
    return it == attributes.end() ? "<none>" : it->second;
  }
};

struct Document {
  std::map<std::string, std::string> declaration;  // <?xml ...?>
  std::unique_ptr<Element> root;
};

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  Document Read() {
    Document document;
    Skip();
    // Without a declaration the map stays empty. Comparing at the very end of the text is allowed
    // and simply finds no match, because at_ never goes beyond s_.size().
    if (s_.compare(at_, 5, "<?xml") == 0) {
      at_ += 5;
      document.declaration = Attributes("?>");
    }
    Skip();
    document.root = ReadElement("");
    Skip();
    // Only white space and comments may follow the root, so a second root element fails here.
    if (at_ != s_.size()) Fail("text after the root element");
    return document;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("manifest: " + what + " at byte " + std::to_string(at_));
  }
  void Skip() {
    // White space and comments can alternate, so this goes on until neither comes next.
    while (true) {
      while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
      if (s_.compare(at_, 4, "<!--") != 0) return;
      size_t end = s_.find("-->", at_);
      if (end == std::string::npos) Fail("unterminated comment");
      at_ = end + 3;
    }
  }
  std::string Name() {
    size_t start = at_;
    while (at_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == ':' || s_[at_] == '.' ||
            s_[at_] == '-' || s_[at_] == '_')) {
      ++at_;
    }
    // An empty name would leave at_ where it was, so it is an error rather than a result.
    if (at_ == start) Fail("a name expected");
    return s_.substr(start, at_ - start);
  }
  // Attributes up to `end` ("?>", "/>" or ">"); leaves at_ on `end`.
  std::map<std::string, std::string> Attributes(const std::string& end) {
    std::map<std::string, std::string> attributes;
    while (true) {
      Skip();
      // The end mark is consumed here, so at_ then stands on whatever follows the tag.
      if (s_.compare(at_, end.size(), end) == 0) {
        at_ += end.size();
        return attributes;
      }
      // A self-closing tag also ends the list, but its mark is left unread: that is how
      // ReadElement learns that the element has no children.
      if (end == ">" && s_.compare(at_, 2, "/>") == 0) return attributes;
      std::string key = Name();
      Skip();
      if (at_ >= s_.size() || s_[at_] != '=') Fail("'=' expected after " + key);
      ++at_;
      Skip();
      if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) Fail("a quoted value expected");
      // The value runs to the next quote of the same kind, so the other kind may stand inside it.
      char quote = s_[at_++];
      size_t close = s_.find(quote, at_);
      if (close == std::string::npos) Fail("unterminated value");
      // emplace does not overwrite an existing key and reports that in second, which makes a
      // repeated attribute an error.
      if (!attributes.emplace(key, s_.substr(at_, close - at_)).second) Fail("repeated " + key);
      at_ = close + 1;
    }
  }
  std::unique_ptr<Element> ReadElement(const std::string& inherited_xmlns) {
    if (at_ >= s_.size() || s_[at_] != '<') Fail("an element expected");
    ++at_;
    auto element = std::make_unique<Element>();
    std::string qualified = Name();
    element->attributes = Attributes(">");
    // Only the stored name loses its prefix; qualified keeps it for the end tag. For example,
    // asmv3:security is stored as security but must be closed as asmv3:security.
    size_t colon = qualified.find(':');
    element->name = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
    auto own = element->attributes.find("xmlns");
    element->xmlns = own != element->attributes.end() ? own->second : inherited_xmlns;
    if (s_.compare(at_, 2, "/>") == 0) {
      at_ += 2;
      return element;
    }
    while (true) {
      Skip();
      if (s_.compare(at_, 2, "</") == 0) {
        at_ += 2;
        if (Name() != qualified) Fail("the end tag of " + qualified + " expected");
        Skip();
        if (at_ >= s_.size() || s_[at_] != '>') Fail("'>' expected");
        ++at_;
        return element;
      }
      // At the end of the text this check does not apply, and the ReadElement call below reports
      // the unclosed element.
      if (at_ < s_.size() && s_[at_] != '<') Fail("text inside " + qualified);
      element->children.push_back(ReadElement(element->xmlns));
    }
  }

  // A reference, not a copy: the text must outlive the Reader.
  const std::string& s_;
  size_t at_ = 0;
};

// The manifest selects version 6 of the common controls (the visual style) and runs with the
// rights of the user who starts it.
inline void ExpectProgramManifest(const std::string& xml) {
  // Declared outside the try block because the element pointers taken below point into its tree.
  Document document;
  try {
    document = Reader(xml).Read();
  } catch (const std::exception& e) {
    // FAIL also returns from this function, so the checks below never run without a root.
    FAIL() << e.what() << "\n" << xml;
  }
  // operator[] yields an empty string for a missing key, so an absent entry fails the comparison.
  EXPECT_EQ(document.declaration["version"], "1.0");
  EXPECT_EQ(document.declaration["encoding"], "UTF-8");
  EXPECT_EQ(document.declaration["standalone"], "yes");

  const Element& assembly = *document.root;
  EXPECT_EQ(assembly.name, "assembly");
  EXPECT_EQ(assembly.xmlns, "urn:schemas-microsoft-com:asm.v1");
  EXPECT_EQ(assembly.Attribute("manifestVersion"), "1.0");

  const Element* identity = assembly.Child("assemblyIdentity");
  ASSERT_NE(identity, nullptr) << "one assemblyIdentity";
  EXPECT_EQ(identity->Attribute("type"), "win32");
  EXPECT_EQ(identity->Attribute("processorArchitecture"), "*");
  EXPECT_NE(identity->Attribute("name"), "<none>");
  EXPECT_NE(identity->Attribute("version"), "<none>");

  const Element* dependency = assembly.Child("dependency");
  ASSERT_NE(dependency, nullptr) << "one dependency";
  const Element* dependent = dependency->Child("dependentAssembly");
  ASSERT_NE(dependent, nullptr);
  const Element* controls = dependent->Child("assemblyIdentity");
  ASSERT_NE(controls, nullptr);
  EXPECT_EQ(controls->xmlns, "urn:schemas-microsoft-com:asm.v1");
  const std::map<std::string, std::string> expected_controls = {
      {"type", "win32"},      {"name", "Microsoft.Windows.Common-Controls"},
      {"version", "6.0.0.0"}, {"publicKeyToken", "6595b64144ccf1df"},
      {"language", "*"},      {"processorArchitecture", "*"},
  };
  // The whole map is compared, so an additional attribute fails too, even an xmlns written on this
  // element: the namespace checked above has to be inherited.
  EXPECT_EQ(controls->attributes, expected_controls);

  const Element* trust = assembly.Child("trustInfo");
  ASSERT_NE(trust, nullptr) << "one trustInfo";
  // The root's namespace is v1, so trustInfo must declare v3 itself, and the elements below
  // inherit it unless they declare another.
  EXPECT_EQ(trust->xmlns, "urn:schemas-microsoft-com:asm.v3");
  const Element* security = trust->Child("security");
  ASSERT_NE(security, nullptr);
  const Element* privileges = security->Child("requestedPrivileges");
  ASSERT_NE(privileges, nullptr);
  const Element* level = privileges->Child("requestedExecutionLevel");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->xmlns, "urn:schemas-microsoft-com:asm.v3");
  EXPECT_EQ(level->Attribute("level"), "asInvoker");
  EXPECT_EQ(level->Attribute("uiAccess"), "false");
}

}  // namespace manifest_check
