// The process's lists of databases, stored procedures and scripts: each
// object adds itself when made and leaves when freed, from any thread.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

template <class T>
class TksObjectList {
 public:
  void Add(T* item) {
    std::lock_guard lock(FLock);
    FItems.push_back(item);
  }
  void Remove(T* item) {
    std::lock_guard lock(FLock);
    std::erase(FItems, item);
  }
  // A copy, in the order the objects were made.
  std::vector<T*> Items() const {
    std::lock_guard lock(FLock);
    return FItems;
  }

 private:
  mutable std::mutex FLock;
  std::vector<T*> FItems;
};

class TksDatabase;
class TksStoredProc;
class TksScript;

extern TksObjectList<TksDatabase> dbaseList;
extern TksObjectList<TksStoredProc> spList;
extern TksObjectList<TksScript> scriptList;
