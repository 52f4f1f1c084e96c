#include "oracles.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/testing.h"
#include "form_text.h"
#include "forms/application.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "forms/exceptions.h"
#include "forms/form.h"
#include "forms/form_reader.h"
#include "forms/panel.h"
#include "forms/stream/form_stream.h"
#include "gdi/testing.h"
#include "resource_script.h"
#include "utf.h"
#include "winapi.h"

// The form stream's live forms lay out text: of that, only the font library's process-long
// configuration (loaded on the first layout) is excused from the leak checker, as in the
// end-to-end tests, for the fuzz targets and the replay test alike; everything of ours must be
// freed. Without the sanitizer the function is never called.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace fuzz_oracles {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Describe(const std::exception& e) {
  return std::string("unexpected exception: ") + e.what();
}

uint32_t Le(const uint8_t* d, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(d[i]) << (8 * i);
  return v;
}

// One 1x1 image of four bytes: enough for the script reader, which does not decode images.
std::string SmallIcon() {
  std::string ico("\0\0\1\0\1\0", 6);
  ico += std::string("\1\1\0\0\1\0\x20\0\4\0\0\0\x16\0\0\0", 16);
  ico += "IMG!";
  return ico;
}

// The program's form class as its description sees it: the same published fields, types and
// method as TForm1 (ui/Unit1.h), without the handler's work.
class LiveForm : public forms::TForm {
 public:
  LiveForm() : forms::TForm(nullptr) {}

  forms::TButton* Button1 = nullptr;
  forms::TEdit* Edit1 = nullptr;
  forms::TPanel* Panel1 = nullptr;
  void Button1Click(forms::TObject*) {}

  static const forms::PublishedClass<LiveForm> kPublished;
};

const forms::PublishedClass<LiveForm> LiveForm::kPublished = {
    u"TForm1",
    {
        {"Button1", &LiveForm::Button1},
        {"Edit1", &LiveForm::Edit1},
        {"Panel1", &LiveForm::Panel1},
        {"Button1Click", &LiveForm::Button1Click},
    }};

struct Holdings {
  size_t windows = 0;
  winsys::gdi::testing::ObjectCounts objects;
  bool operator==(const Holdings&) const = default;
};

Holdings Now() {
  return Holdings{winsys::testing::LiveWindowCount(), winsys::gdi::testing::LiveObjects()};
}

std::string Describe(const Holdings& h) {
  return "windows=" + std::to_string(h.windows) + " brushes=" + std::to_string(h.objects.brushes) +
         " pens=" + std::to_string(h.objects.pens) + " fonts=" + std::to_string(h.objects.fonts) +
         " dcs=" + std::to_string(h.objects.dcs) + " icons=" + std::to_string(h.objects.icons);
}

// The window system runs on the in-memory desktop, whatever display the machine has. The
// application's hidden window, which every form belongs to, lives for the process: it is made
// before the first form, so that it is not counted as the form's.
void StartWindowSystem() {
  static const bool started = [] {
    setenv("WINSYS_DISPLAY", "headless", 1);
    forms::Application->Handle();
    return true;
  }();
  (void)started;
}

// Builds, shows and paints a form from `tree` as the program's start-up does, then destroys it.
// A description that does not fit may fail with the component library's exception anywhere on
// the way; afterwards the window system holds what it held before.
std::string CheckLiveForm(const forms::stream::Object& tree) {
  StartWindowSystem();
  const Holdings before = Now();
  try {
    LiveForm form;
    forms::PublishedBinder<LiveForm> binder(form, LiveForm::kPublished);
    forms::ReadComponents(form, tree, binder);
    form.Show();
    // Until the form and its controls have painted; a form that never goes idle is a finding.
    MSG msg;
    int handled = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (++handled > 10000) return "the live form never goes idle";
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  } catch (const forms::Exception&) {
    // refused with the library's own message: fine, as long as nothing is left behind
  } catch (const std::exception& e) {
    return "building the live form: " + Describe(e);
  }
  const Holdings after = Now();
  if (!(after == before)) {
    return "the live form left " + Describe(after) + " behind, instead of " + Describe(before);
  }
  return {};
}

}  // namespace

std::string CheckFormStream(const uint8_t* data, size_t size) {
  forms::stream::Object tree;
  try {
    tree = forms::stream::ReadStream(data, size);
  } catch (const forms::EReadError&) {
    return {};
  }
  Bytes input(data, data + size);
  try {
    if (forms::stream::WriteStream(tree) != input) return "binary -> binary changed the bytes";
    std::string text = formconv::PrintTextForm(tree);
    forms::stream::Object parsed;
    try {
      parsed = formconv::ParseTextForm(text, "printed.form");
    } catch (const formconv::TextFormError& e) {
      return std::string("the printed text does not parse: ") + e.what() + "\n" + text;
    }
    if (forms::stream::WriteStream(parsed) != input) {
      return "binary -> text -> binary changed the bytes; the text:\n" + text;
    }
  } catch (const std::exception& e) {
    return Describe(e);
  }
  return CheckLiveForm(tree);
}

std::string CheckFormText(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Bytes bytes;
  try {
    try {
      bytes = forms::stream::WriteStream(formconv::ParseTextForm(text, "fuzz.form"));
    } catch (const formconv::TextFormError&) {
      return {};
    } catch (const forms::EFilerError&) {
      return {};  // parsed, but no stream can hold it: formconv refuses it
    }
    forms::stream::Object read;
    try {
      read = forms::stream::ReadStream(bytes.data(), bytes.size());
    } catch (const forms::EReadError& e) {
      return std::string("the writer made a stream that does not read: ") + e.what();
    }
    std::string canonical = formconv::PrintTextForm(read);
    Bytes again = forms::stream::WriteStream(formconv::ParseTextForm(canonical, "canonical.form"));
    if (again != bytes) return "text -> binary -> text -> binary changed the bytes:\n" + canonical;
    std::string printed =
        formconv::PrintTextForm(forms::stream::ReadStream(again.data(), again.size()));
    if (printed != canonical) {
      return "the canonical text is not stable:\n" + canonical + "\n---\n" + printed;
    }
  } catch (const std::exception& e) {
    return Describe(e);
  }
  return {};
}

std::string CheckResourceScript(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rescomp::FileFinder find = [](const std::string& name,
                                std::string* searched) -> std::optional<rescomp::NamedFile> {
    if (name.rfind("missing", 0) == 0) {
      *searched = " " + name;
      return std::nullopt;
    }
    bool icon = name.size() >= 4 && name.compare(name.size() - 4, 4, ".ico") == 0;
    return rescomp::NamedFile{icon ? SmallIcon() : "data", "/fuzz/" + name};
  };
  try {
    rescomp::CompiledScript compiled;
    try {
      compiled = rescomp::CompileScript(text, "fuzz.rc", find);
    } catch (const rescomp::ScriptError&) {
      return {};
    }
    std::string source = rescomp::GenerateTable(compiled.resources, "fuzz.rc");
    std::u16string ignored;
    if (!utf::TryUtf8ToUtf16(source, &ignored, nullptr)) {
      return "the generated source is not valid UTF-8";
    }
    std::vector<uint16_t> icons;
    for (const rescomp::Resource& r : compiled.resources) {
      if (r.type.name.empty() && r.type.number == rescomp::kRtIcon) icons.push_back(r.name.number);
      if (r.type.name.empty() && r.type.number == rescomp::kRtGroupIcon) {
        if (r.data.size() < 6) return "an icon group without a header";
        uint32_t count = Le(r.data.data() + 4, 2);
        if (r.data.size() != 6 + 14 * size_t{count}) return "an icon group of the wrong size";
        for (uint32_t i = 0; i < count; ++i) {
          uint16_t id = static_cast<uint16_t>(Le(r.data.data() + 6 + 14 * i + 12, 2));
          bool found = false;
          for (uint16_t known : icons) found = found || known == id;
          if (!found)
            return "an icon group names icon " + std::to_string(id) + ", not in the table";
        }
      }
    }
  } catch (const std::exception& e) {
    return Describe(e);
  }
  return {};
}

std::string CheckIcon(const uint8_t* data, size_t size) {
  std::string_view ico(reinterpret_cast<const char*>(data), size);
  try {
    uint16_t last = 0;
    std::vector<rescomp::Resource> out;
    try {
      out = rescomp::IconResources(ico, rescomp::Id{"ICON", 0}, 0, &last, "fuzz.ico");
    } catch (const rescomp::IconError&) {
      return {};
    }
    uint32_t count = Le(data + 4, 2);
    if (out.size() != count + 1) return "not one RT_ICON per directory entry";
    if (last != count) return "the icon ids do not run from 1 to the count";
    for (uint32_t i = 0; i < count; ++i) {
      const rescomp::Resource& image = out[i];
      uint32_t length = Le(data + 6 + 16 * i + 8, 4), offset = Le(data + 6 + 16 * i + 12, 4);
      if (image.data.size() != length ||
          ico.substr(offset, length) !=
              std::string_view(reinterpret_cast<const char*>(image.data.data()),
                               image.data.size())) {
        return "image " + std::to_string(i + 1) + " is not the slice its entry names";
      }
    }
    const rescomp::Resource& group = out.back();
    if (group.data.size() != 6 + 14 * size_t{count}) return "the group has the wrong size";
    for (uint32_t i = 0; i < count; ++i) {
      if (Le(group.data.data() + 6 + 14 * i + 12, 2) != i + 1) return "the group misnames an image";
    }
  } catch (const std::exception& e) {
    return Describe(e);
  }
  return {};
}

}  // namespace fuzz_oracles
