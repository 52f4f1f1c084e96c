// Ownership: an owner destroys what it owns; a component destroyed first leaves its owner (and
// a control its parent) without a trace.
#include <gtest/gtest.h>

#include "forms/component.h"
#include "forms/exceptions.h"
#include "forms/form.h"
#include "forms/panel.h"

namespace {

// Counts its destructions.
class TCounted : public forms::TComponent {
 public:
  // The counter lives outside the object, because it is read after the object is gone.
  TCounted(forms::TComponent* owner, int* destroyed) : TComponent(owner), destroyed_(destroyed) {}
  ~TCounted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// The tree is an owner with two children, one of which owns a fourth object. ComponentCount gives
// 2 because it counts direct children only, while the delete must reach all 4.
TEST(Ownership, OwnerDestroysWhatItOwnsAndTheirOwnedInTurn) {
  int destroyed = 0;
  auto* owner = new TCounted(nullptr, &destroyed);
  auto* child = new TCounted(owner, &destroyed);
  new TCounted(child, &destroyed);
  new TCounted(owner, &destroyed);
  EXPECT_EQ(owner->ComponentCount(), 2);
  delete owner;
  EXPECT_EQ(destroyed, 4);
}

TEST(Ownership, ComponentDestroyedFirstLeavesItsOwner) {
  // Declared before the owner and so destroyed after it: the owner deletes second at the end of
  // the test, and that destructor still writes here.
  int destroyed = 0;
  forms::TComponent owner(nullptr);
  auto* first = new TCounted(&owner, &destroyed);
  auto* second = new TCounted(&owner, &destroyed);
  first->SetName(u"First");
  second->SetName(u"Second");
  delete first;
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), second);
  EXPECT_EQ(owner.FindComponent(u"First"), nullptr);
  EXPECT_EQ(owner.FindComponent(u"second"), second);  // names ignore case
}

// The second name differs from the first only in case, and the third starts with a digit. Both are
// refused, and a refused name leaves the old, empty one in place.
TEST(Ownership, NamesAreUniquePerOwner) {
  forms::TComponent owner(nullptr);
  auto* a = new forms::TComponent(&owner);
  auto* b = new forms::TComponent(&owner);
  a->SetName(u"Button1");
  EXPECT_THROW(b->SetName(u"BUTTON1"), forms::Exception);
  EXPECT_THROW(b->SetName(u"1Button"), forms::Exception);
  EXPECT_EQ(b->Name(), u"");
}

TEST(Ownership, ControlDestroyedFirstLeavesItsParent) {
  forms::TForm form(nullptr);
  auto* panel = new forms::TPanel(&form);
  auto* inner = new forms::TPanel(&form);  // owned by the form, shown on the panel
  panel->SetParent(&form);
  inner->SetParent(panel);
  ASSERT_EQ(panel->ControlCount(), 1);

  delete inner;
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_TRUE(panel->TabList().empty());
  EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(Ownership, ParentDestroyedFirstLeavesItsControlsOwnedButUnparented) {
  forms::TForm form(nullptr);
  auto* panel = new forms::TPanel(&form);
  auto* inner = new forms::TPanel(&form);
  panel->SetParent(&form);
  inner->SetParent(panel);

  // Owner and parent are separate links. The form owns both panels, so deleting the outer one
  // clears the inner one's parent but does not destroy it.
  delete panel;
  EXPECT_EQ(inner->Parent(), nullptr);
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(form.ControlCount(), 0);
}

}  // namespace
