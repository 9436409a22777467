#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "model/src/list_rows.hpp"

namespace zarno::main_view {

// The mail rows of a list, in order, each held once: the loaded list, the rows shown and the
// rows drawn share every message instead of copying it, so a list of 10,000 rows costs its
// messages once however many stages hold it. A message is never changed once held; `replace`
// puts a changed copy in its place, which the other holders do not see. Not synchronised: each
// holder guards its own, as it would a vector.
class MessageRows {
 public:
  using Row = std::shared_ptr<const model::ViewMessage>;

  // Walks the rows as messages.
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = model::ViewMessage;
    using difference_type = std::ptrdiff_t;
    using reference = const model::ViewMessage&;
    using pointer = const model::ViewMessage*;

    iterator() = default;
    explicit iterator(std::vector<Row>::const_iterator at) : at_(at) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    iterator& operator++() { return ++at_, *this; }
    iterator operator++(int) { return iterator(at_++); }
    iterator& operator--() { return --at_, *this; }
    iterator operator--(int) { return iterator(at_--); }
    iterator& operator+=(difference_type n) { return at_ += n, *this; }
    iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend iterator operator+(iterator i, difference_type n) { return i += n; }
    friend iterator operator+(difference_type n, iterator i) { return i += n; }
    friend iterator operator-(iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
    bool operator==(const iterator&) const = default;
    auto operator<=>(const iterator&) const = default;

   private:
    std::vector<Row>::const_iterator at_;
  };
  using const_iterator = iterator;
  using value_type = model::ViewMessage;

  MessageRows() = default;
  // Takes the messages, each to be held once from now on.
  MessageRows(std::vector<model::ViewMessage> messages) {  // NOLINT(google-explicit-constructor)
    rows_.reserve(messages.size());
    for (auto& message : messages) push_back(std::move(message));
  }
  MessageRows(std::initializer_list<model::ViewMessage> messages)
      : MessageRows(std::vector<model::ViewMessage>(messages)) {}

  MessageRows(const MessageRows&) = default;
  MessageRows& operator=(const MessageRows&) = default;
  MessageRows(MessageRows&& other) noexcept
      : rows_(std::move(other.rows_)), version_(std::exchange(other.version_, fresh())) {}
  MessageRows& operator=(MessageRows&& other) noexcept {
    rows_ = std::move(other.rows_);
    version_ = std::exchange(other.version_, fresh());
    return *this;
  }

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  iterator begin() const { return iterator(rows_.begin()); }
  iterator end() const { return iterator(rows_.end()); }
  const model::ViewMessage& operator[](std::size_t i) const { return *rows_[i]; }
  const model::ViewMessage& front() const { return *rows_.front(); }
  const model::ViewMessage& back() const { return *rows_.back(); }

  // The held row, to share it with another holder.
  const Row& row(std::size_t i) const { return rows_[i]; }
  void push_back(Row row) {
    rows_.push_back(std::move(row));
    version_ = fresh();
  }
  void push_back(model::ViewMessage message) {
    push_back(std::make_shared<const model::ViewMessage>(std::move(message)));
  }
  void reserve(std::size_t size) { rows_.reserve(size); }
  // Puts a new message in the place of the row at `i`.
  void replace(std::size_t i, model::ViewMessage message) {
    rows_[i] = std::make_shared<const model::ViewMessage>(std::move(message));
    version_ = fresh();
  }
  // The held rows, for reordering them there and then: a copy taken while they are being changed
  // through this reference would pass for the rows as changed.
  std::vector<Row>& rows() {
    version_ = fresh();
    return rows_;
  }

  // Whether the two are copies of one another, changed in neither since: equal without a look at
  // any row.
  bool shares(const MessageRows& other) const { return version_ == other.version_; }

  // Equal messages in the same order; a row shared by both is equal without a look at it.
  bool operator==(const MessageRows& other) const {
    if (shares(other)) return true;
    if (rows_.size() != other.rows_.size()) return false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i] != other.rows_[i] && *rows_[i] != *other.rows_[i]) return false;
    }
    return true;
  }

 private:
  // A version no other rows have had: each change gives the rows a new one, and a copy keeps it.
  static std::uint64_t fresh() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  std::vector<Row> rows_;
  std::uint64_t version_ = fresh();
};

}  // namespace zarno::main_view
