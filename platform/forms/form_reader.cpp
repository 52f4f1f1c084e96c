/*
 * Builds a form's components from a parsed description. Reader checks the root's class, applies
 * the form's name and properties, then creates the children depth first through a registry that
 * maps class names to factories. FormBinder fills the form class's fields along the way and
 * resolves event names when components call back through Method. Loaded runs only after the binder
 * reports no unfilled field.
 */
#include "forms/form_reader.h"

#include <map>

#include "forms/button.h"
#include "forms/edit.h"
#include "forms/exceptions.h"
#include "forms/form.h"
#include "forms/panel.h"
#include "forms/property_values.h"
#include "forms/stream/form_stream.h"
#include "utf.h"

namespace forms {
namespace {

template <class C>
TComponent* Make(TComponent* owner) {
  return new C(owner);
}

// A function-local static is built on first use, so RegisterComponentClass also works from another
// file's static initialiser.
std::map<std::string, ComponentFactory>& Registry() {
  static std::map<std::string, ComponentFactory> registry = {
      {"TButton", &Make<TButton>},
      {"TEdit", &Make<TEdit>},
      {"TPanel", &Make<TPanel>},
  };
  return registry;
}

// Malformed UTF-8 gives a placeholder rather than an exception, so an error message can still be
// built from a bad name.
std::u16string Widen(std::string_view text) {
  std::u16string wide;
  return utf::TryUtf8ToUtf16(text, &wide, nullptr) ? wide : u"(unreadable name)";
}

std::u16string At(size_t offset) {
  std::string digits = std::to_string(offset);
  return u" at byte offset " + std::u16string(digits.begin(), digits.end());
}

class Reader : public ReadContext {
 public:
  Reader(TForm& form, FormBinder& binder) : form_(form), binder_(binder) {}

  void ReadRoot(const stream::Object& root) {
    std::u16string class_name = binder_.ClassName();
    if (Widen(root.class_name) != class_name) {
      throw EReadError(u"The form description" + At(root.offset) + u" is of class " +
                       Widen(root.class_name) + u", not of " + class_name + u".");
    }
    Name(form_, root);
    ReadProperties(form_, root);
    for (const stream::Object& child : root.children) ReadChild(form_, child);
    // Checked before Loaded, because that call may already show the form.
    std::vector<std::string> unfilled = binder_.UnfilledFields();
    if (!unfilled.empty()) {
      throw EReadError(u"The form description of " + class_name +
                       u" has no component for its field " + Widen(unfilled.front()) + u".");
    }
    form_.Loaded();
    for (int i = 0; i < form_.ComponentCount(); ++i) form_.Components(i)->Loaded();
  }

  TNotifyEvent Method(const stream::Value& value) const override {
    const std::string& name = ToIdent(value);
    if (auto method = binder_.FindMethod(name)) return *method;
    throw EReadError(binder_.ClassName() + u" has no method " + Widen(name));
  }

 private:
  void Name(TComponent& component, const stream::Object& object) {
    try {
      component.SetName(Widen(object.name));
    } catch (const EReadError&) {
      // Already the right type, so it passes unchanged; this handler must come before the one for
      // its base class Exception.
      throw;
    } catch (const Exception& e) {
      throw EReadError(u"Error reading component" + At(object.offset) + u": " + e.Message());
    }
  }

  void ReadChild(TComponent& parent, const stream::Object& object) {
    auto& registry = Registry();
    auto factory = registry.find(object.class_name);
    if (factory == registry.end()) {
      throw EClassNotFound(u"Class " + Widen(object.class_name) + u" not found (component " +
                           Widen(object.name) + At(object.offset) + u").");
    }
    // Owned by the form at once, so that a failure further on leaves nothing behind.
    TComponent* component = factory->second(&form_);
    Name(*component, object);
    if (auto* control = dynamic_cast<TControl*>(component)) {
      auto* container = dynamic_cast<TWinControl*>(&parent);
      if (!container) {
        throw EReadError(u"Error reading " + Widen(object.name) + At(object.offset) + u": " +
                         parent.Name() + u" cannot hold controls.");
      }
      // The parent is set before the properties are read, so they apply to a control that already
      // has its place in the tree.
      control->SetParent(container);
    }
    binder_.AssignField(object.name, component);
    ReadProperties(*component, object);
    // Nested components get this one as parent, yet the form stays the owner passed to their
    // factories.
    for (const stream::Object& child : object.children) ReadChild(*component, child);
  }

  // A property is accepted, fails with EReadError, which is rethrown with its place in front, or
  // is unknown. A missing handler can read "Error reading Edit1.OnChange at byte offset 42: TForm1
  // has no method Edit1Change."
  void ReadProperties(TComponent& component, const stream::Object& object) {
    for (const stream::Property& property : object.properties) {
      std::u16string where = u"Error reading " + Widen(object.name) + u"." + Widen(property.name) +
                             At(property.offset) + u": ";
      bool known = false;
      try {
        known = component.ReadProperty(property.name, property.value, *this);
      } catch (const EReadError& e) {
        throw EReadError(where + e.Message() + u".");
      }
      if (!known) {
        throw EReadError(where + component.ClassName() + u" has no property of that name.");
      }
    }
  }

  TForm& form_;
  FormBinder& binder_;
};

}  // namespace

[[noreturn]] void ThrowFieldTypeMismatch(std::string_view field, const TComponent& component) {
  throw EReadError(u"The field " + Widen(field) + u" cannot hold " + component.Name() +
                   u", a component of class " + component.ClassName() + u".");
}

// Registering a name again replaces its factory, the built-in ones included; it must happen before
// a form that uses the class is read.
void RegisterComponentClass(const std::string& class_name, ComponentFactory factory) {
  Registry()[class_name] = factory;
}

void ReadComponents(TForm& form, const stream::Object& root, FormBinder& binder) {
  Reader(form, binder).ReadRoot(root);
}

void ReadComponents(TForm& form, const void* data, size_t size, FormBinder& binder) {
  ReadComponents(form, stream::ReadStream(data, size), binder);
}

}  // namespace forms
