/*
 * Keeps the tree of components and the two-way free-notification links. Each component joins its
 * owner's components_ list when it is constructed; those made by CreateComponent are also held in
 * owned_. Destruction first notifies every linked component and the owner (BeginDestroy). It then
 * destroys the owned children last to first and detaches the listed ones that are left. Finally it
 * leaves its owner through RemoveComponent, whose DropOwned releases any unique_ptr still holding
 * it so that it is not deleted twice.
 */
#include "platform/data/component.h"

#include <algorithm>

namespace data {

// Listing order is construction order, so the first component made with this owner is
// Components(0).
TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  BeginDestroy();
  // Owned components go last to first; listed ones that others keep are only let go.
  while (!owned_.empty()) {
    // The child is moved out and popped before it is destroyed, so when its destructor calls back
    // into RemoveComponent, owned_ no longer holds it.
    std::unique_ptr<TComponent> last = std::move(owned_.back());
    owned_.pop_back();
    last.reset();
  }
  // The components still listed here are the ones kept elsewhere; clearing their owner keeps their
  // later destructors from calling into this destroyed owner.
  for (TComponent* listed : components_) listed->owner_ = nullptr;
  components_.clear();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::BeginDestroy() {
  destroying_ = true;
  // notified_ makes the notices go out once, whether a descendant called BeginDestroy early or
  // only the base destructor calls it.
  if (notified_) return;
  notified_ = true;
  // Each side of a free-notification link hears that this component goes.
  while (!free_notifies_.empty()) {
    // Each link is popped, and its back link removed, before the notice goes out, so the loop ends
    // even when a receiver changes the links.
    TComponent* other = free_notifies_.back();
    free_notifies_.pop_back();
    auto& back_links = other->free_notifies_;
    back_links.erase(std::remove(back_links.begin(), back_links.end(), this), back_links.end());
    other->Notification(this, opRemove);
  }
  // The owner passes the notice on to every component it lists.
  if (owner_ != nullptr) owner_->Notification(this, opRemove);
}

void TComponent::FreeComponent(TComponent* component) {
  auto found =
      std::find_if(owned_.begin(), owned_.end(),
                   [component](const std::unique_ptr<TComponent>& item) { return item.get() == component; });
  if (found == owned_.end()) return;
  // Taken out of owned_ before it is destroyed, for the same reason as in the destructor.
  std::unique_ptr<TComponent> doomed = std::move(*found);
  owned_.erase(found);
  doomed.reset();
}

void TComponent::FreeNotification(TComponent* other) {
  // A null or self link is ignored, and neither side records a link twice.
  if (other == nullptr || other == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), other) == free_notifies_.end()) {
    free_notifies_.push_back(other);
  }
  if (std::find(other->free_notifies_.begin(), other->free_notifies_.end(), this) ==
      other->free_notifies_.end()) {
    other->free_notifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (other == nullptr) return;
  free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), other),
                       free_notifies_.end());
  auto& back_links = other->free_notifies_;
  back_links.erase(std::remove(back_links.begin(), back_links.end(), this), back_links.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove) {
    free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), component),
                         free_notifies_.end());
  }
  // A copy: a receiver may free components of this one while it hears the notice.
  const std::vector<TComponent*> listed = components_;
  for (TComponent* item : listed) {
    // The component being removed is skipped, and so is any item that an earlier receiver has
    // already freed from components_.
    if (item != component && std::find(components_.begin(), components_.end(), item) != components_.end()) {
      item->Notification(component, operation);
    }
  }
}

void TComponent::RemoveComponent(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
  DropOwned(component);
}

void TComponent::DropOwned(TComponent* component) {
  // Called from the component's own destructor: its unique_ptr must not delete it again.
  for (auto& item : owned_) {
    if (item.get() == component) {
      (void)item.release();
    }
  }
  // The entries released above are left as null pointers and erased here.
  owned_.erase(std::remove(owned_.begin(), owned_.end(), nullptr), owned_.end());
}

}  // namespace data
