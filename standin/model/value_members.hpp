#pragma once

/// Defines, member by member, what `VDB_VALUE_MEMBERS` declares.
#define VDB_DEFAULT_VALUE_MEMBERS(Class)           \
  Class::Class(const Class&) = default;            \
  Class::Class(Class&&) = default;                 \
  Class& Class::operator=(const Class&) = default; \
  Class& Class::operator=(Class&&) = default;      \
  Class::~Class() = default
