// What a form class publishes to its description: the fields that receive its components and
// the methods its events are bound to, by name, in one small table next to the class:
//
//   inline const forms::PublishedClass<TForm1> TForm1::kPublished = {u"TForm1", {
//       {"Button1", &TForm1::Button1},
//       {"Button1Click", &TForm1::Button1Click},
//   }};
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/component.h"

namespace forms {

template <class Form>
class Published {
 public:
  using Method = void (Form::*)(TObject*);

  // A field of a component type (TButton* Form::*).
  template <class C>
  Published(const char* name, C* Form::*field)
      : name_(name), assign_([field](Form& form, TComponent* component) {
          auto* typed = dynamic_cast<C*>(component);
          if (!typed) return false;
          form.*field = typed;
          return true;
        }) {}
  // An event handler.
  Published(const char* name, Method method) : name_(name), method_(method) {}

  std::string_view Name() const { return name_; }
  bool IsField() const { return static_cast<bool>(assign_); }
  // False (and the field untouched) when the component is not of the field's type.
  bool Assign(Form& form, TComponent* component) const { return assign_(form, component); }
  Method MethodPointer() const { return method_; }

 private:
  const char* name_;
  std::function<bool(Form&, TComponent*)> assign_;
  Method method_ = nullptr;
};

template <class Form>
struct PublishedClass {
  const char16_t* class_name;
  std::vector<Published<Form>> members;
};

// The reader's view of a form class's table.
class FormBinder {
 public:
  virtual ~FormBinder() = default;
  virtual std::u16string ClassName() const = 0;
  // Puts `component` into the field `name`. False when there is no such field; throws
  // EReadError when the field is of another type.
  virtual bool AssignField(std::string_view name, TComponent* component) = 0;
  // The method `name` bound to the form, or nothing.
  virtual std::optional<TNotifyEvent> FindMethod(std::string_view name) const = 0;
  // Published fields that no component has filled.
  virtual std::vector<std::string> UnfilledFields() const = 0;
};

// Defined in form_reader.cpp; raised when a component does not fit its field.
[[noreturn]] void ThrowFieldTypeMismatch(std::string_view field, const TComponent& component);

template <class Form>
class PublishedBinder : public FormBinder {
 public:
  PublishedBinder(Form& form, const PublishedClass<Form>& table)
      : form_(form), table_(table), filled_(table.members.size(), false) {}

  std::u16string ClassName() const override { return table_.class_name; }

  bool AssignField(std::string_view name, TComponent* component) override {
    for (size_t i = 0; i < table_.members.size(); ++i) {
      const Published<Form>& member = table_.members[i];
      if (!member.IsField() || member.Name() != name) continue;
      if (!member.Assign(form_, component)) ThrowFieldTypeMismatch(name, *component);
      filled_[i] = true;
      return true;
    }
    return false;
  }

  std::optional<TNotifyEvent> FindMethod(std::string_view name) const override {
    for (const Published<Form>& member : table_.members) {
      if (!member.IsField() && member.Name() == name) {
        return TNotifyEvent(&form_, member.MethodPointer());
      }
    }
    return std::nullopt;
  }

  std::vector<std::string> UnfilledFields() const override {
    std::vector<std::string> names;
    for (size_t i = 0; i < table_.members.size(); ++i) {
      if (table_.members[i].IsField() && !filled_[i]) {
        names.emplace_back(table_.members[i].Name());
      }
    }
    return names;
  }

 private:
  Form& form_;
  const PublishedClass<Form>& table_;
  std::vector<bool> filled_;
};

}  // namespace forms
