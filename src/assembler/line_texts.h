#pragma once
// A list of lines kept as one text: the lines' characters one after another
// and where each ends. A line costs its characters and one number, not a
// string of its own (a 100,000-line source holds this list through the
// whole compile).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

class LineTexts {
 public:
  void clear() {
    text_.clear();
    ends_.clear();
  }
  // Frees the room at once.
  void release() {
    std::string().swap(text_);
    std::vector<std::size_t>().swap(ends_);
  }
  void reserve(std::size_t lines, std::size_t chars) {
    ends_.reserve(lines);
    text_.reserve(chars);
  }
  void push_back(std::string_view line) {
    text_ += line;
    ends_.push_back(text_.size());
  }
  void pop_back() {
    ends_.pop_back();
    text_.resize(ends_.empty() ? 0 : ends_.back());
  }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Line i (i < size()); the view holds until the list changes.
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  // The lines as strings (for comparisons and messages).
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    v.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) v.emplace_back((*this)[i]);
    return v;
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

}  // namespace zx
