// The roots of the component hierarchy: objects, persistent objects and owned components.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

namespace stream {
struct Value;
}
class ReadContext;

class TObject {
 public:
  virtual ~TObject() = default;
  virtual std::u16string ClassName() const { return u"TObject"; }
};

class TPersistent : public TObject {
 public:
  std::u16string ClassName() const override { return u"TPersistent"; }

  // Sets the property `name` (a plain name; dotted names are split by the owner of the nested
  // object) from a form description. Returns false when this class has no such property, and
  // throws EReadError when the value does not fit it.
  virtual bool ReadProperty(std::string_view name, const stream::Value& value,
                            const ReadContext& context);
};

// An event: a method bound to its object, called with the component that fires it.
class TNotifyEvent {
 public:
  TNotifyEvent() = default;
  template <class T>
  TNotifyEvent(T* object, void (T::*method)(TObject*))
      : object_(object), call_([object, method](TObject* sender) { (object->*method)(sender); }) {}

  explicit operator bool() const { return static_cast<bool>(call_); }
  void operator()(TObject* sender) const { call_(sender); }
  TObject* Object() const { return object_; }

 private:
  TObject* object_ = nullptr;
  std::function<void(TObject*)> call_;
};

enum TOperation { opInsert, opRemove };

// A component has an owner that destroys it, and owns the components created with it as owner.
// A component destroyed first removes itself from its owner.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::u16string ClassName() const override { return u"TComponent"; }

  TComponent* Owner() const { return owner_; }
  const std::u16string& Name() const { return name_; }
  // Names are unique (ignoring ASCII case) among the components of one owner; an empty name is
  // always allowed. Throws Exception for a name that is not an identifier or already taken.
  void SetName(std::u16string name);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  // The owned component of that name (ASCII case ignored), or nullptr.
  TComponent* FindComponent(std::u16string_view name) const;

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Destroys every owned component, the last created first.
  void DestroyComponents();

  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;
  // Called once the whole form description this component came from has been read.
  virtual void Loaded() {}

 protected:
  // Told about components inserted into or removed from this owner. A removed component is
  // already being destroyed: compare its address, do not call it.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  TComponent* owner_ = nullptr;
  std::u16string name_;
  int tag_ = 0;
  std::vector<TComponent*> components_;
};

// ASCII case-insensitive comparison, as component and property names are compared.
bool SameText(std::u16string_view a, std::u16string_view b);

}  // namespace forms
