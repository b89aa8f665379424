// Timing records: each step worth timing adds a record, and a thread's new
// record closes its previous one, so the records form a timeline per
// thread. Records are kept only while a collector (TMeasureTime) lives.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Types.h"

enum TMeasureTimeKind { mtkMonitor, mtkMeasure };

enum TMeasureTimeAddId {
  mtiNone, mtiDataExchg, mtiFormInherited, mtiFormDoInit, mtiFormDoIntegration, mtiFormCreateEnd,
  mtiFormActivate, mtiFormShow, mtiLUMOIntegrate, mtiFactoryInit, mtiFactoryCreate, mtiFactoryShow,
  mtiFactoryDTNavigate, mtiFactoryDTShow, mtiFrameDoInit, mtiFrameDoIntegration, mtiFormReportPopUp,
  mtiCompDialogs, mtiLogin, mtiFormSendExchg, mtiDataset, mtiSQLLog, mtiCommonLog, mtiIdle,
};

class TMeasureTimeData {
 public:
  // Cleared; the calling thread and the next running number.
  TMeasureTimeData();

  void Clear();
  void Stop(TDateTime time);
  Int64 DurationMS() const;
  void AddDelayMainMs(int milliseconds) { FDelayMainMs += milliseconds; }
  void LoadFromComponent(const TComponent* component);
  void AssignTo(TMeasureTimeData& dest) const;

  TDateTime TimeStopped() const { return FTimeStopped; }
  Int64 TickStart() const { return FTickStart; }
  Int64 TickEnd() const { return FTickEnd; }
  TDateTime TimeCreated() const { return FTimeCreated; }
  int TickInnerDelay() const { return FDelayMainMs; }
  int Identity() const { return FMeassureIdentity; }
  bool IsStopped() const { return FIsStopped; }
  TMeasureTimeAddId MeasureID() const { return FMeasureID; }
  const String& MessageStr() const { return FMessage; }
  const String& MessageDetail() const { return FMessageDetail; }
  const String& OwnerClassName() const { return FOwnerClassName; }
  const String& OwnerName() const { return FOwnerName; }
  const String& OwnerCaption() const { return FOwnerCaption; }
  const String& SenderName() const { return FSenderName; }
  const String& SenderClassName() const { return FSenderClassName; }
  const String& SenderGUID() const { return FSenderGUID; }
  const String& OperationGUID() const { return FOperationGUID; }
  bool IsVisible() const { return FIsVisible; }
  Cardinal ThreadId() const { return FThreadId; }

 private:
  friend class TMeasureTime;

  TDateTime FTimeStopped = 0;
  Int64 FTickStart = 0;
  Int64 FTickEnd = 0;
  TDateTime FTimeCreated = 0;
  int FDelayMainMs = 0;
  int FMeassureIdentity = -1;
  bool FIsStopped = false;
  TMeasureTimeAddId FMeasureID = mtiNone;
  String FMessage;
  String FMessageDetail;
  String FMessageAdd;
  String FOwnerClassName;
  String FOwnerName;
  String FOwnerCaption;
  String FSenderName;
  String FSenderClassName;
  String FSenderGUID;
  String FOperationGUID;
  bool FIsVisible = true;
  Cardinal FThreadId = 0;
};

using TMeasureTimeRecord = std::shared_ptr<TMeasureTimeData>;

// The identifier a component carries for timing; owned by that component.
class TMeasureGUID : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TMeasureGUID"; }
  const String& GUID() const { return FGUID; }
  void SetGUID(const String& value) { FGUID = value; }

 private:
  String FGUID;
};

// A collector. Several may live at once; each keeps every record added
// while it lives (records are shared, not copied). The class-level state
// is serialised by one lock, so threads may add records at once.
class TMeasureTime {
 public:
  explicit TMeasureTime(TMeasureTimeKind kind);
  virtual ~TMeasureTime();
  TMeasureTime(const TMeasureTime&) = delete;
  TMeasureTime& operator=(const TMeasureTime&) = delete;

  virtual void Clear();
  std::vector<TMeasureTimeRecord> ListData() const;
  TMeasureTimeKind Kind() const { return FMeasureTimeKind; }

  static bool Enabled(const TComponent* control = nullptr);
  static TMeasureTimeRecord Add(const TComponent* control, const String& message, TMeasureTimeAddId id,
                                bool isVisible);
  static TMeasureTimeRecord Add(const TComponent* control, const String& message, const String& messageDetail,
                                TMeasureTimeAddId id, bool isVisible);
  static void Start(const TComponent* control, const String& message, bool isVisible);
  static void Finish(const TComponent* control);
  static void Idle();
  static void MeasureDuration(const TComponent* control);
  // The component's identifier, made on first use and kept in a marker
  // component it owns; with findOwnerForm the top owner's. No component:
  // a new identifier each call.
  static String ReturnGUID(const TComponent* component, bool findOwnerForm);
  static String BeginGUID(const TComponent* component, bool findOwnerForm) {
    return ReturnGUID(component, findOwnerForm);
  }
  static bool FindGUID(const TComponent* component, bool findOwnerForm, TMeasureGUID*& guidComponent);
  static String ApplicationGUID();
  static String OperationGUID();

  static void Initialize();
  static void Finalize();

 private:
  static TMeasureTimeRecord BaseAdd(const TComponent* control, const String& message, const String& detail,
                                    TMeasureTimeAddId id, bool isVisible);
  static void BaseAddToAllInstances(const TMeasureTimeRecord& data, TDateTime time);

  std::vector<TMeasureTimeRecord> FListData;
  TMeasureTimeKind FMeasureTimeKind;
};
