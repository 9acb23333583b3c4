// Many stored objects in moments: copies, made in one statement, of an object that the stand-in
// stored, as the stand-in would store them itself.
#pragma once

#include <string>

namespace caller {

/// A name in SQL's quotes.
inline std::string quoted(const std::string& name) {
  std::string text = "\"";
  for (const char c : name) text += c == '"' ? "\"\"" : std::string(1, c);
  return text + "\"";
}

/// A statement that stores `count` copies of the object `id` in `schema`, named `prefix` and the
/// numbers from `first` on. Each links to what the object links to, and the object `owner` links to
/// each, after what it linked to before. It gives the number of copies.
inline std::string copies(const std::string& schema, int id, const std::string& prefix, int first,
                          int count, int owner) {
  const std::string in = quoted(schema) + ".";
  const std::string from = std::to_string(id);
  return "WITH made AS (INSERT INTO " + in +
         "objects (kind, name, properties, proportions, by_name, kept) "
         "SELECT kind, '" +
         prefix + "' || i, properties, proportions, by_name, kept FROM " + in +
         "objects, generate_series(" + std::to_string(first) + ", " +
         std::to_string(first + count - 1) + ") i WHERE id = " + from +
         " ORDER BY i RETURNING id), "
         "linking AS (INSERT INTO " +
         in + "links (owner, target) SELECT made.id, target FROM made, " + in +
         "links WHERE owner = " + from + " ORDER BY made.id, position), " +
         "owned AS (INSERT INTO " + in + "links (owner, target) SELECT " + std::to_string(owner) +
         ", id FROM made ORDER BY id) SELECT count(*) FROM made";
}

}  // namespace caller
