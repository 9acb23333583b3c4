// Both ends of a link between model objects. An owner holds its target; the target has a weak way
// back, to one owner or to several. A link that fails to be made leaves both ends as they were.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "vdb/types.hpp"

namespace Vantrel::VDB::links {

template <class T>
T& require(const std::shared_ptr<T>& object, const char* what) {
  if (!object) throw VDBexception(std::string("no ") + what + " was given");
  return *object;
}

template <class Owner>
bool same(const std::weak_ptr<Owner>& a, const std::weak_ptr<Owner>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

template <class Owner>
void remember(std::weak_ptr<Owner>& back, const std::weak_ptr<Owner>& owner) {
  back = owner;
}

/// The owners in `back` that are still alive, each once, in the order in which they came first. A
/// living owner is one object, so its address tells it apart from the others that live.
template <class Owner>
std::vector<std::shared_ptr<Owner>> living(const std::vector<std::weak_ptr<Owner>>& back) {
  std::vector<std::shared_ptr<Owner>> alive;
  std::unordered_set<const Owner*> seen;
  for (const auto& link : back) {
    if (auto owner = link.lock(); owner && seen.insert(owner.get()).second) {
      alive.push_back(std::move(owner));
    }
  }
  return alive;
}

// Looking through every earlier owner at each link would make N links to one target cost N * N.
// So an owner comes in at the end unless it is the last one there, whoever reads `back` takes each
// living owner once, and a full `back` keeps only those, for as many pushes as came since the last
// time.
template <class Owner>
void remember(std::vector<std::weak_ptr<Owner>>& back, const std::weak_ptr<Owner>& owner) {
  if (!back.empty() && same(back.back(), owner)) return;
  if (back.size() == back.capacity()) {
    // What to keep is settled first, so that a failed allocation leaves `back` as it was; it then
    // fits within the capacity that `back` has, which cannot fail.
    const std::vector<std::shared_ptr<Owner>> alive = living(back);
    back.assign(alive.begin(), alive.end());
    // Then at least half as many pushes come before the next time as this one looked through.
    if (back.size() > back.capacity() / 2) back.reserve(2 * back.capacity());
  }
  if (!back.empty() && same(back.back(), owner)) return;
  back.push_back(owner);
}

template <class Owner>
void forget(std::weak_ptr<Owner>& back, const std::weak_ptr<Owner>& owner) {
  if (same(back, owner)) back.reset();
}

template <class Owner>
void forget(std::vector<std::weak_ptr<Owner>>& back, const std::weak_ptr<Owner>& owner) {
  std::erase_if(back, [&](const auto& known) { return same(known, owner); });
}

/// After this, the next `push_back` cannot fail for lack of memory.
template <class T>
void makeRoom(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(2 * list.size() + 1);
}

/// Appends a link to the owner's `list`; `back` is the target's way back.
template <class Owner, class Target, class Back>
void append(Owner& owner, std::vector<std::shared_ptr<Target>>& list,
            std::shared_ptr<Target> target, Back Target::*back, const char* what) {
  makeRoom(list);
  remember(require(target, what).*back, owner.weak_from_this());
  list.push_back(std::move(target));
}

/// Ends the owner's single `link`, if there is one.
template <class Owner, class Target, class Back>
void remove(Owner& owner, std::shared_ptr<Target>& link, Back Target::*back) {
  if (link) forget((*link).*back, owner.weak_from_this());
  link.reset();
}

/// Sets the owner's single `link`.
template <class Owner, class Target, class Back>
void replace(Owner& owner, std::shared_ptr<Target>& link, std::shared_ptr<Target> target,
             Back Target::*back, const char* what) {
  remember(require(target, what).*back, owner.weak_from_this());
  if (link != target) remove(owner, link, back);
  link = std::move(target);
}

/// A copy of the object at the end of a single link of the object named `owner`.
template <class T>
T copy(const std::shared_ptr<T>& link, const std::string& owner, const char* what) {
  if (!link) throw VDBexception("'" + owner + "' has no " + what);
  return *link;
}

template <class T>
std::vector<T> copies(const std::vector<std::shared_ptr<T>>& list) {
  std::vector<T> objects;
  objects.reserve(list.size());
  for (const auto& link : list) objects.push_back(*link);
  return objects;
}

/// Copies of the owners that are still alive, each once.
template <class T>
std::vector<T> copies(const std::vector<std::weak_ptr<T>>& back) {
  return copies(living(back));
}

}  // namespace Vantrel::VDB::links
