// A queue of at most N elements in a fixed array.  The protocol's queues
// are bounded anyway, and a fixed ring never allocates: nothing on the
// path of a move can wait for the heap.
#ifndef VRDCOM_RING_H_
#define VRDCOM_RING_H_

#include <stddef.h>

template <typename T, size_t N>
class Ring {
 public:
  static_assert(N > 0, "a ring holds at least one element");

  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == N; }
  size_t size() const { return size_; }
  static constexpr size_t capacity() { return N; }

  // The oldest element; only when not empty.
  const T& front() const { return items_[head_]; }

  // False, and nothing stored, when the ring is full.
  bool pushback(const T& item) {
    if (full())
      return false;
    items_[(head_ + size_) % N] = item;
    ++size_;
    return true;
  }
  bool pushfront(const T& item) {
    if (full())
      return false;
    head_ = (head_ + N - 1) % N;
    items_[head_] = item;
    ++size_;
    return true;
  }

  // Drops the oldest element; only when not empty.
  void popfront() {
    head_ = (head_ + 1) % N;
    --size_;
  }

  void clear() { head_ = size_ = 0; }

  // Drops every element for which remove(element) holds; the others keep
  // their order.
  template <typename Predicate>
  void removeif(Predicate remove) {
    size_t kept = 0;
    for (size_t i = 0; i < size_; ++i) {
      const T& item = items_[(head_ + i) % N];
      if (!remove(item))
        items_[(head_ + kept++) % N] = item;
    }
    size_ = kept;
  }

 private:
  T items_[N] = {};
  size_t head_ = 0;
  size_t size_ = 0;
};

#endif  // VRDCOM_RING_H_
