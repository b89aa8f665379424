// The process's lists of databases, data sources, stored procedures and
// scripts: each database, procedure and script adds itself when made; every
// object leaves when freed, from any thread. Data sources are listed by the
// host, for the databases to set them up when they connect.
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
class TksDataSource;
class TksStoredProc;
class TksScript;

extern TksObjectList<TksDatabase> dbaseList;
extern TksObjectList<TksDataSource> dsourceList;
extern TksObjectList<TksStoredProc> spList;
extern TksObjectList<TksScript> scriptList;
