// TksLibBase: the base of every helper of the utility facade. A helper's
// set-up is DoInit and its clean-up DoUnInit. Each helper's own constructor
// runs DoInit and its destructor DoUnInit (a base's constructor cannot yet
// reach the helper's overrides), so a helper made by its factory, by the
// facade or as a local object is set up and cleaned up alike.
#pragma once

class TksLibBase {
 public:
  virtual ~TksLibBase() = default;

 protected:
  TksLibBase() = default;
  TksLibBase(const TksLibBase&) = default;
  TksLibBase& operator=(const TksLibBase&) = default;

  virtual void DoInit() = 0;
  virtual void DoUnInit() = 0;
};
