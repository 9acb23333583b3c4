// Both ends of a link between model objects. An owner holds its target; the target has a weak way
// back, to one owner or to several. A link that fails to be made leaves both ends as they were.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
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

template <class Owner>
void remember(std::vector<std::weak_ptr<Owner>>& back, const std::weak_ptr<Owner>& owner) {
  std::erase_if(back, [](const auto& known) { return known.expired(); });
  if (std::ranges::none_of(back, [&](const auto& known) { return same(known, owner); })) {
    back.push_back(owner);
  }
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

/// Copies of the owners that are still alive.
template <class T>
std::vector<T> copies(const std::vector<std::weak_ptr<T>>& back) {
  std::vector<std::shared_ptr<T>> alive;
  for (const auto& link : back) {
    if (auto owner = link.lock()) alive.push_back(std::move(owner));
  }
  return copies(alive);
}

}  // namespace Vantrel::VDB::links
