/*
 * Rows are kept in definition order, each looked up by its upper-cased name through an index that
 * push_back builds incrementally. Cached expansions sit alongside the rows in a parallel vector
 * and are reset whenever a row is added after any expansion was asked for.
 */
#include "assembler/equ_table.h"

#include "assembler/text_util.h"

namespace zx {

namespace {

using asmtext::upper;
using asmtext::UpperText;

}  // namespace

void EquList::assign(std::vector<std::string> rows) {
  clear();
  for (std::string& row : rows) push_back(std::move(row));
}

void EquList::push_back(std::string row) {
  rows_.push_back(std::move(row));
  // A new row can change what a name expands to: what was worked out goes.
  if (expanded_) expansions_.assign(rows_.size() - 1, Expansion{});
  // The new row gets its own Unknown slot, so expansions_ stays the same length as rows_ and can
  // be indexed by row.
  expansions_.emplace_back();
  expanded_ = false;
  index_row(rows_.size() - 1);
}

void EquList::clear() {
  rows_.clear();
  index_.clear();
  expansions_.clear();
  expanded_ = false;
  ended_ = false;
}

void EquList::index_row(std::size_t i) {
  if (ended_) return;
  const std::size_t blank = rows_[i].find(' ');
  if (blank == std::string::npos) {
    // Every later row stays out of the index until clear resets ended_.
    ended_ = true;
    return;
  }
  if (blank == 0) return;  // no name
  // emplace leaves an existing key alone, so for "A 1" then "a 2", find("a") gives row 0.
  index_.emplace(upper(std::string_view(rows_[i]).substr(0, blank)), static_cast<std::int32_t>(i));
}

std::int32_t EquList::find(std::string_view name) const {
  if (index_.empty() || name.empty()) return -1;
  const UpperText u(name);
  const auto it = index_.find(u.view());
  return it == index_.end() ? -1 : it->second;
}

std::string_view EquList::name(std::int32_t row) const {
  const std::string& r = rows_[static_cast<std::size_t>(row)];
  // A row without a blank yields the whole row as its name, since substr takes everything up to
  // npos.
  return std::string_view(r).substr(0, r.find(' '));
}

std::string_view EquList::value(std::int32_t row) const {
  const std::string& r = rows_[static_cast<std::size_t>(row)];
  const std::size_t blank = r.find(' ');
  return blank == std::string::npos ? std::string_view() : std::string_view(r).substr(blank + 1);
}

}  // namespace zx
