/*
 * Keeps the ownership tree: InsertComponent and RemoveComponent change the owner's list and the
 * component's owner_ together, then tell the owner through Notification. Destruction uses the same
 * RemoveComponent, whether it begins at the owner or at the component itself. A name is checked
 * against the owner's list when it is set, and a property unknown to one class is handed to its
 * base until TPersistent answers false.
 */
#include "forms/component.h"

#include <algorithm>

#include "forms/exceptions.h"
#include "forms/property_values.h"

namespace forms {
namespace {

char16_t LowerAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
}

bool IsIdentifier(std::u16string_view name) {
  auto is_alpha = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
  };
  if (name.empty() || !is_alpha(name[0])) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char16_t c) { return is_alpha(c) || (c >= u'0' && c <= u'9'); });
}

}  // namespace

bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}

bool TPersistent::ReadProperty(std::string_view, const stream::Value&, const ReadContext&) {
  return false;
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

// By now the derived parts are gone, so removals made here reach only the empty Notification
// below. A class that wants to hear of them calls DestroyComponents in its own destructor, as
// TWinControl does.
TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(std::u16string name) {
  if (name == name_) return;
  if (!name.empty() && !IsIdentifier(name)) {
    throw Exception(u"\"" + name + u"\" is not a valid component name.");
  }
  if (!name.empty() && owner_) {
    // Finding itself is no clash, so a component may change just the case of its name, say from
    // "ok" to "OK".
    if (TComponent* other = owner_->FindComponent(name); other && other != this) {
      throw Exception(u"A component named " + name + u" already exists.");
    }
  }
  name_ = std::move(name);
}

TComponent* TComponent::FindComponent(std::u16string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (SameText(c->name_, name)) return c;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  components_.erase(it);
  component->owner_ = nullptr;
  Notification(component, opRemove);
}

void TComponent::DestroyComponents() {
  // The list is looked at afresh on each pass, since a component's destructor may remove others
  // from it.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    RemoveComponent(last);  // unlinked first, so that no one meets it half destroyed
    delete last;
  }
}

bool TComponent::ReadProperty(std::string_view name, const stream::Value& value,
                              const ReadContext& context) {
  if (name == "Tag") {
    SetTag(ToInt(value));
    return true;
  }
  return TPersistent::ReadProperty(name, value, context);
}

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace forms
