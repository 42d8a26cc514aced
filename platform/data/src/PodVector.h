#pragma once
// A vector of plain values grown with realloc, for the recordset's columns. A column of a list read
// row by row grows to hundreds of megabytes; std::vector would allocate each larger block anew,
// copy into it and fault in its pages while the old block is still held. realloc moves a large
// (mapped) block in the page tables instead: nothing is copied and only the new part is touched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace data_internal {

template <class T> class PodVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    using value_type = T;

    PodVector() = default;
    PodVector(const PodVector& other) { Assign(other); }
    PodVector(PodVector&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)) {}
    PodVector& operator=(const PodVector& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    PodVector& operator=(PodVector&& other) noexcept {
        if (this != &other) {
            std::free(m_data);
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }
    ~PodVector() { std::free(m_data); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void push_back(const T& value) {
        if (m_size == m_capacity) Grow(m_size + 1);
        m_data[m_size++] = value;
    }
    template <class... Args> T& emplace_back(Args&&... args) {
        if (m_size == m_capacity) Grow(m_size + 1);
        return m_data[m_size++] = T{std::forward<Args>(args)...};
    }
    void pop_back() { --m_size; }
    void clear() { m_size = 0; }
    void reserve(size_t n) {
        if (n > m_capacity) Reallocate(n);
    }
    // New values are value-initialised (zero), as std::vector makes them.
    void resize(size_t n) { resize(n, T{}); }
    void resize(size_t n, const T& value) {
        if (n > m_capacity) Grow(n);
        for (size_t i = m_size; i < n; ++i)
            m_data[i] = value;
        m_size = n;
    }
    // Makes room for `n` more values at the end, left uninitialised for the caller to write.
    T* grow_by(size_t n) {
        if (m_size + n > m_capacity) Grow(m_size + n);
        T* at = m_data + m_size;
        m_size += n;
        return at;
    }
    void shrink_to_fit() {
        if (m_capacity > m_size) Reallocate(m_size);
    }

private:
    void Grow(size_t atLeast) { Reallocate(std::max(atLeast, m_capacity < 8 ? size_t{8} : m_capacity * 2)); }
    void Reallocate(size_t n) {
        if (n == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = std::realloc(m_data, n * sizeof(T));
        if (!p) throw std::bad_alloc();
        m_data = static_cast<T*>(p);
        m_capacity = n;
    }
    void Assign(const PodVector& other) {
        if (other.m_size > m_capacity) Reallocate(other.m_size);
        if (other.m_size) std::memcpy(static_cast<void*>(m_data), other.m_data, other.m_size * sizeof(T));
        m_size = other.m_size;
    }

    T* m_data{nullptr};
    size_t m_size{0};
    size_t m_capacity{0};
};

} // namespace data_internal
