#pragma once
// Environment variables a test changes, put back as they were when it ends
// (an ASSERT that returns early included).
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv::test {

class SavedEnvironment {
 public:
  // Saves the variables named, then unsets them.
  explicit SavedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.push_back(Entry{name, value != nullptr, value ? value : ""});
      unsetenv(name);
    }
  }
  ~SavedEnvironment() {
    for (const Entry& e : saved_) {
      if (e.present)
        setenv(e.name.c_str(), e.value.c_str(), 1);
      else
        unsetenv(e.name.c_str());
    }
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  struct Entry {
    std::string name;
    bool present;
    std::string value;
  };
  std::vector<Entry> saved_;
};

}  // namespace qv::test
