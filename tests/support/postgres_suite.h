// The test fixture of the suites that run against a PostgreSQL server of
// their own.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/postgres_server.h"

// A suite of tests that share one server, started before its first test and
// stopped after its last. A derived SetUp calls this one first and returns
// when the test was skipped.
class PostgresSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() { Server = new PostgresServer; }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    if (!Server->Available()) GTEST_SKIP() << Server->Why();
  }
  static inline PostgresServer* Server = nullptr;
};
