#pragma once
// The log database of a compile: what the placement core records as it changes the
// design (for example the atoms that merging absorbed), for reports. The host's flow
// opens it; it is absent until then.
#include <string>
#include <vector>

inline constexpr int LOGDB_KIND_MERGE = 10;

struct LOGDB_ENTRY {
  int kind = 0;
  std::string element_name;    // the description text of the element kind concerned
  std::string absorbed_name;   // a merge: the atom that went
  std::string surviving_name;  // ... and the atom that took it in
  friend bool operator==(const LOGDB_ENTRY&, const LOGDB_ENTRY&) = default;
};

class LOGDB_DATABASE {
 public:
  // The open database, or null.
  static LOGDB_DATABASE* get_database();
  // Opens the database (an open one stays as it is) and closes it, dropping its entries.
  static LOGDB_DATABASE& open();
  static void close();

  int get_entry_count() const { return static_cast<int>(m_entries.size()); }
  const std::vector<LOGDB_ENTRY>& entries() const { return m_entries; }
  void add_entry(LOGDB_ENTRY entry) { m_entries.push_back(std::move(entry)); }

 private:
  std::vector<LOGDB_ENTRY> m_entries;
};
