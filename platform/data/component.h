#pragma once
// TComponent: the root of the data-set layer's components (data sets, data sources, and the
// engine's database and session components). A component may have an owner:
//
// - A component made through its owner's CreateComponent belongs to the owner: it is destroyed
//   with the owner, or earlier through the owner's FreeComponent.
// - A component constructed with an owner but kept elsewhere (a member, a unique_ptr) is only
//   listed among the owner's components; it leaves the list when it is destroyed, and is let go
//   when the owner goes first.
//
// FreeNotification links two components both ways: when either is destroyed, the other hears
// Notification(that component, opRemove) while it still exists, so that it can drop every
// reference to it. Notification also passes on to the components that the receiver lists.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace data {

enum TOperation { opRemove };

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name) { name_ = name; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

  // True from the start of the destructor: parts of the component may be gone already.
  bool Destroying() const { return destroying_; }

  template <class T, class... Args>
  T* CreateComponent(Args&&... args) {
    auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = component.get();
    owned_.push_back(std::move(component));
    return raw;
  }
  // Destroys a component that this one owns now; a component it does not own is left alone.
  void FreeComponent(TComponent* component);

  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

 protected:
  // The base drops its free-notification link to a removed component and passes the notice on
  // to the listed components. Overrides call it.
  virtual void Notification(TComponent* component, TOperation operation);
  // Begins destruction early: descendants call it first in their destructors, so that the
  // components that refer to them drop their references while the descendant is still whole.
  void BeginDestroy();

 private:
  void RemoveComponent(TComponent* component);
  void DropOwned(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  bool destroying_ = false;
  bool notified_ = false;
  std::vector<TComponent*> components_;
  std::vector<std::unique_ptr<TComponent>> owned_;
  std::vector<TComponent*> free_notifies_;
};

}  // namespace data
