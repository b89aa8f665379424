/*
 * Connects one dataset to many data links. The dataset calls DataEvent; the source filters that
 * call through its own enabled state and forwards it to each link, then to its OnDataChange or
 * OnUpdateData handler. A link registers through SetDataSource or AddDataLink, and the source
 * keeps the link's back pointer. Each link turns a state change into ActiveChanged or
 * EditingChanged, and turns other events into its own virtual hooks. Only FState, cached by
 * UpdateState, decides whether events get through.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/rtl/ScopeGuards.h"

// ---------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // The handlers are dropped before detaching, so nothing this teardown sets off reaches user code
  // on an object being destroyed.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  OnUpdateData = nullptr;
  SetDataSet(nullptr);
  while (!FDataLinks.empty()) RemoveDataLink(FDataLinks.back());
}

// Only the dataset's add and remove calls are made here; FDataSet is not assigned in this method.
void TDataSource::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  if (value != nullptr) value->AddDataSource(this);
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

void TDataSource::Edit() {
  // Only a browsing source starts an edit; in dsEdit or dsInsert this does nothing, and AutoEdit
  // off leaves editing to explicit calls.
  if (AutoEdit && FState == dsBrowse) FDataSet->Edit();
}

void TDataSource::UpdateState() {
  // A disabled source, or one without a dataset, reports dsInactive, so turning Enabled off
  // silences every link as if the dataset had closed.
  TDataSetState state = FEnabled && FDataSet != nullptr ? FDataSet->State() : dsInactive;
  if (state == FState) return;
  FState = state;
  NotifyLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  // deUpdateState is handled before this check, so an inactive source still learns when its
  // dataset opens.
  if (FState == dsInactive) return;
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange: case deRecordChange: case deDataSetChange: case deDataSetScroll:
      // For deFieldChange, info carries the changed field; the other events pass nullptr.
      if (OnDataChange) OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info) {
  ForEachListed(FDataLinks, [&](TDataLink* link) { link->DataEvent(event, info); });
}

void TDataSource::AddDataLink(TDataLink* link) {
  // A link already listed is ignored. A link listed with another source leaves that source first,
  // so it belongs to at most one.
  if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) return;
  if (link->FDataSource != nullptr) link->FDataSource->RemoveDataLink(link);
  FDataLinks.push_back(link);
  link->FDataSource = this;
  // The new link takes this source's state at once and gets ActiveChanged when the source is
  // active.
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  auto it = std::find(FDataLinks.begin(), FDataLinks.end(), link);
  if (it == FDataLinks.end()) return;
  FDataLinks.erase(it);
  link->FDataSource = nullptr;
  link->UpdateState();
}

// ---------------------------------------------------------------------------
// TDataLink

TDataLink::~TDataLink() {
  if (FDataSource == nullptr) return;
  // No notices from a link that is going away.
  auto& links = FDataSource->FDataLinks;
  links.erase(std::find(links.begin(), links.end(), this));
  FDataSource = nullptr;
}

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == FDataSource) return;
  if (value != nullptr) {
    // AddDataLink also removes the link from its previous source.
    value->AddDataLink(this);
  } else {
    FDataSource->RemoveDataLink(this);
  }
}

TDataSet* TDataLink::DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

bool TDataLink::Edit() {
  if (!ReadOnly && FDataSource != nullptr) FDataSource->Edit();
  // Gives the editing flag as it stands after the request, so the caller learns whether the
  // source's state change reached this link.
  return FEditing;
}

void TDataLink::UpdateState() {
  TDataSetState state = FDataSource != nullptr ? FDataSource->State() : dsInactive;
  bool active = state != dsInactive;
  bool editing = IsPendingState(state);
  // Each hook fires only on a real change, and ActiveChanged comes before EditingChanged.
  if (active != FActive) {
    FActive = active;
    ActiveChanged();
  }
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      // While UpdateData runs, FUpdating is set, so a control writing its value into a field does
      // not get that field's change back and reload itself mid-write.
      if (!FUpdating) RecordChanged(event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deDataSetChange: DataSetChanged(); break;
    case deLayoutChange:
    case deFieldListChange: LayoutChanged(); break;
    // For a scroll, info is the signed distance the cursor moved.
    case deDataSetScroll: DataSetScrolled(static_cast<int>(info)); break;
    case deUpdateRecord: {
      TRestoreValue updating(FUpdating, true);
      UpdateData();
      break;
    }
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField*>(info)); break;
    default: break;
  }
}
