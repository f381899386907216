#ifndef VORN_NFSE_MODEL_PNFS_COLECAO_H_
#define VORN_NFSE_MODEL_PNFS_COLECAO_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/vorn_dfe_exception.h"

namespace vorn {

// Base of every item kept in a TColecao: remembers which collection owns it,
// so that an item can never be put into a second collection or slot.
class TColecaoItem {
 public:
  TColecaoItem() = default;
  // An item's identity is its slot in one collection; copying one would copy
  // that tie as well.
  TColecaoItem(const TColecaoItem&) = delete;
  TColecaoItem& operator=(const TColecaoItem&) = delete;
  virtual ~TColecaoItem() = default;

  // The collection that owns this item, nullptr while it is free.
  const void* Colecao() const { return colecao_; }

 private:
  template <typename T>
  friend class TColecao;
  const void* colecao_ = nullptr;
};

// An owning list of items: every item belongs to exactly one collection and
// is freed by it. Indexes are zero-based and checked.
template <typename T>
class TColecao {
 public:
  TColecao() = default;
  TColecao(const TColecao&) = delete;
  TColecao& operator=(const TColecao&) = delete;
  ~TColecao() = default;

  // Creates an item with its defaults, appends it and returns it.
  T& New() {
    auto item = std::make_unique<T>();
    item->colecao_ = this;
    items_.push_back(std::move(item));
    return *items_.back();
  }
  T& Add() { return New(); }

  int Count() const { return static_cast<int>(items_.size()); }

  T& GetItem(int index) { return *items_[Checked(index)]; }
  const T& GetItem(int index) const { return *items_[Checked(index)]; }
  T& operator[](int index) { return GetItem(index); }
  const T& operator[](int index) const { return GetItem(index); }

  // Puts `value` at `index` and frees the item that stood there. Putting back
  // the item already at `index` changes nothing. An item that this or another
  // collection already owns is refused (and left with its owner), so no item
  // is ever owned twice.
  void SetItem(int index, std::unique_ptr<T> value) {
    size_t i = Checked(index);
    if (!value) throw EVornDFeException("Item nulo não pode ser colocado na lista");
    if (value.get() == items_[i].get()) {
      value.release();  // already ours, at this very place
      return;
    }
    if (value->colecao_ != nullptr) {
      value.release();  // its owner keeps it
      throw EVornDFeException("Item já pertence a uma lista");
    }
    value->colecao_ = this;
    items_[i] = std::move(value);
  }

  void Delete(int index) { items_.erase(items_.begin() + Checked(index)); }
  void Clear() { items_.clear(); }

  // Range-for over the items themselves.
  class Iterator {
   public:
    explicit Iterator(typename std::vector<std::unique_ptr<T>>::const_iterator it) : it_(it) {}
    T& operator*() const { return **it_; }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return it_ != o.it_; }

   private:
    typename std::vector<std::unique_ptr<T>>::const_iterator it_;
  };
  Iterator begin() const { return Iterator(items_.begin()); }
  Iterator end() const { return Iterator(items_.end()); }

 private:
  size_t Checked(int index) const {
    if (index < 0 || index >= Count())
      throw EVornDFeException("Índice da lista fora dos limites (" + std::to_string(index) + ")");
    return static_cast<size_t>(index);
  }

  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_COLECAO_H_
