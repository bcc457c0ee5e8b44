#pragma once
// The equate table: rows "name value" in definition order, with an index by
// name (any case, the first definition wins) and the expanded value of each
// name, so that substituting the equates of a line costs the words of the
// line, not the number of equates. Every change of the rows drops the
// expansions worked out so far.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/name_hash.h"

namespace zx {

class EquList {
 public:
  using value_type = std::string;
  using iterator = std::vector<std::string>::const_iterator;
  using const_iterator = std::vector<std::string>::const_iterator;

  EquList() = default;
  EquList(std::initializer_list<std::string> rows) { assign(std::vector<std::string>(rows)); }
  EquList& operator=(std::vector<std::string> rows) {
    assign(std::move(rows));
    return *this;
  }

  void push_back(std::string row);
  void clear();

  bool empty() const { return rows_.empty(); }
  std::size_t size() const { return rows_.size(); }
  const std::string& operator[](std::size_t i) const { return rows_[i]; }
  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }
  const std::vector<std::string>& rows() const { return rows_; }
  friend bool operator==(const EquList& a, const std::vector<std::string>& b) { return a.rows_ == b; }
  friend bool operator==(const EquList& a, const EquList& b) { return a.rows_ == b.rows_; }

  // The row of the first equate named `name` (any case); -1 when none. Rows
  // after the first row without a blank do not count (that row ends the table).
  std::int32_t find(std::string_view name) const;
  std::string_view name(std::int32_t row) const;
  std::string_view value(std::int32_t row) const;

  // What the expansion of one row's value came to; kept until the rows change.
  struct Expansion {
    enum class State : std::uint8_t { Unknown, InProgress, Done, Failed };
    State state = State::Unknown;
    std::string text;         // the value with every equate substituted (Done)
    int height = 0;           // nesting levels below this row's value (Done)
    std::string error;        // the message (Failed)
  };
  Expansion& expansion(std::int32_t row) const {
    expanded_ = true;
    return expansions_[static_cast<std::size_t>(row)];
  }

 private:
  void assign(std::vector<std::string> rows);
  void index_row(std::size_t i);

  std::vector<std::string> rows_;
  // upper-case name -> first row
  std::unordered_map<std::string, std::int32_t, NameHash, std::equal_to<>> index_;
  bool ended_ = false;                                   // a row without a blank was met
  mutable std::vector<Expansion> expansions_;
  mutable bool expanded_ = false;  // some row's expansion was asked for since the last change
};

}  // namespace zx
