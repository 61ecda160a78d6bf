// CTRing: circular doubly linked ring whose head moves to each entry found.
#pragma once

#include <cstdint>

#include "platform/critical_section.h"

template <typename T>
class CTRing {
 public:
  struct Node {
    T data;
    Node* prev;
    Node* next;
  };

  CTRing() = default;
  virtual ~CTRing() { RemoveAll(); }
  CTRing(const CTRing&) = delete;
  CTRing& operator=(const CTRing&) = delete;

  // The new node becomes the head; the previous head follows it and the last
  // node stays last.
  virtual void Add(const T& data) {
    Node* node = new Node{data, nullptr, nullptr};
    if (head == nullptr) {
      node->prev = node->next = node;
      count = 1;
    } else {
      node->prev = head->prev;
      node->next = head;
      head->prev->next = node;
      head->prev = node;
      ++count;
    }
    head = node;
  }

  // Rotates the ring until the head holds `key`; an unsuccessful search leaves
  // the former last node at the head. Takes no lock.
  template <typename Key, typename KeyOf>
  bool Find(const Key& key, KeyOf keyOf) {
    if (head == nullptr) return false;
    const Key last = keyOf(head->prev->data);
    if (keyOf(head->data) == key) return true;
    for (;;) {
      if (keyOf(head->data) == last) return false;
      head = head->next;
      if (keyOf(head->data) == key) return true;
    }
  }

  // Looks for `key` without moving the head.
  template <typename Key, typename KeyOf>
  bool Contains(const Key& key, KeyOf keyOf) const {
    const Node* node = head;
    for (int32_t i = 0; node != nullptr && i < count; ++i, node = node->next) {
      if (keyOf(node->data) == key) return true;
    }
    return false;
  }

  int RemoveHead() {
    if (head == nullptr) return 0;
    Node* node = head;
    if (node->next == node) {
      head = nullptr;
      count = 0;
    } else {
      node->prev->next = node->next;
      node->next->prev = node->prev;
      head = node->next;
      --count;
    }
    delete node;
    return 1;
  }

  void RemoveAll() {
    while (RemoveHead()) {
    }
  }

  Node* head = nullptr;
  int32_t count = 0;
  platform::CriticalSection lock;
};
