// Field definitions, the fields made from them and the binding of
// persistent fields at open.
#include "tests/db/contract_fixture.h"

namespace {

// FieldNo counts from 1 while Index counts from 0. Find and IndexOf ignore case beyond ASCII, so
// the capital of the accented first letter still matches.
TEST(FieldDefs, AddFindAndNumbering) {
  TTestDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  defs.Add(u"ID", ftInteger, 0, true);
  defs.Add(u"\u010Crka", ftString, 5);
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs[1]->FieldNo(), 2);
  EXPECT_TRUE(defs[0]->Required());
  EXPECT_EQ(defs.Find(u"id"), defs[0]);
  EXPECT_EQ(defs.Find(u"\u010CRKA"), defs[1]);  // case-insensitive beyond ASCII
  EXPECT_EQ(defs.Find(u"none"), nullptr);
  EXPECT_EQ(defs.IndexOf(u"\u010Crka"), 1);
  EXPECT_EQ(defs[1]->Index(), 1);

  // Add compares a new name with the existing ones regardless of case, and it refuses an empty
  // name.
  EXPECT_DB_ERROR(defs.Add(u"Id", ftInteger), "Duplicate name 'Id' in TFieldDefs");
  EXPECT_DB_ERROR(defs.Add(u"", ftInteger), "Field name missing");
  // SetName checks against the other definitions only, so renaming a definition to its own name in
  // another case is allowed.
  EXPECT_DB_ERROR(defs[1]->SetName(u"id"), "Duplicate name 'id' in TFieldDefs");
  defs[1]->SetName(u"\u010CRKA");  // the same name in other case is its own
  EXPECT_DB_ERROR(defs.FindOrError(u"none"), "Field 'none' not found");
  ds.SetName(u"Table");
  // Once the dataset has a name, FindOrError puts it in front of the message.
  EXPECT_DB_ERROR(defs.FindOrError(u"none"), "Table: Field 'none' not found");

  defs.Delete(0);
  EXPECT_EQ(defs.Count(), 1);
  // An index past the end throws EListError, not a database error.
  EXPECT_THROW(defs.Delete(5), EListError);
}

TEST(FieldDefs, ChangesMarkTheListAndNotifyOncePerUpdate) {
  TTestDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  int notices = 0;
  defs.OnChange = [&] { ++notices; };
  // Updated is set by hand. The Add outside any update both clears it and sends exactly one
  // notice.
  defs.SetUpdated(true);
  defs.Add(u"A", ftInteger);
  EXPECT_FALSE(defs.Updated());
  EXPECT_EQ(notices, 1);

  // Between BeginUpdate and EndUpdate, Clear, Add and SetSize send no notice. EndUpdate sends one
  // for them all, and Updated set inside the bracket survives it.
  defs.BeginUpdate();
  defs.Clear();
  defs.Add(u"B", ftString, 3)->SetSize(4);
  defs.SetUpdated(true);  // rebuilt inside the update: up to date
  EXPECT_EQ(notices, 1);
  defs.EndUpdate();
  EXPECT_EQ(notices, 2);
  EXPECT_TRUE(defs.Updated());

  // This list has no dataset. Assign copies size, precision, attributes and child definitions, and
  // each copied child points at the copied parent rather than the source's.
  TFieldDefs copy(nullptr);
  defs[0]->SetPrecision(3);
  defs[0]->SetAttributes(faReadonly | faFixed);
  defs[0]->ChildDefs().Add(u"CHILD", ftInteger);
  copy.Assign(defs);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy[0]->Size(), 4);
  EXPECT_EQ(copy[0]->Precision(), 3);
  EXPECT_EQ(copy[0]->Attributes(), faReadonly | faFixed);
  ASSERT_TRUE(copy[0]->HasChildDefs());
  EXPECT_EQ(copy[0]->ChildDefs()[0]->ParentDef(), copy[0]);
}

TEST(FieldDefs, DefaultFieldsCarryTheDefinitions) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger, 0, true);
  ds.FieldDefs().Add(u"NAME", ftString, 15)->SetAttributes(faReadonly);
  ds.FieldDefs().Add(u"HIDDEN", ftInteger)->SetAttributes(faHiddenCol);
  ds.FieldDefs().Add(u"AMOUNT", ftBCD, 2)->SetPrecision(12);
  ds.FieldDefs().Add(u"CODE", ftFixedChar, 3);
  ds.FieldDefs().Add(u"NOTE", ftFmtMemo);
  // With no persistent fields, Open builds default fields from the definitions.
  ds.Open();
  EXPECT_TRUE(ds.DefaultFields());
  EXPECT_EQ(ds.FieldCount(), 5);  // hidden columns get no field
  EXPECT_EQ(ds.FindField(u"HIDDEN"), nullptr);
  TField* id = ds.FieldByName(u"id");
  EXPECT_TRUE(id->Required());
  EXPECT_EQ(id->FieldNo(), 1);
  EXPECT_EQ(id->Owner(), &ds);
  TField* name = ds.FieldByName(u"NAME");
  EXPECT_TRUE(name->ReadOnly());
  EXPECT_EQ(name->Size(), 15);
  EXPECT_EQ(name->DisplayWidth(), 15);
  EXPECT_EQ(static_cast<TBCDField*>(ds.FieldByName(u"AMOUNT"))->Precision(), 12);
  EXPECT_TRUE(static_cast<TStringField*>(ds.FieldByName(u"CODE"))->FixedChar());
  EXPECT_EQ(ds.FieldByName(u"NOTE")->DataType(), ftFmtMemo);
  // A formatted memo definition gets a TBlobField that still reports ftFmtMemo as its data type.
  EXPECT_STREQ(ds.FieldByName(u"NOTE")->ClassName(), "TBlobField");
  EXPECT_DB_ERROR(ds.FieldByName(u"none"), "Field 'none' not found");
}

TEST(FieldDefs, TypesWithoutAFieldClassAreRefused) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"C", ftCursor);
  // ftCursor has no field class. Open therefore fails and leaves the dataset closed with no fields
  // built.
  EXPECT_DB_ERROR(ds.Open(), "Field 'C' is of an unknown type");
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);
}

TEST(FieldDefs, PersistentFieldsAreBoundByName) {
  struct Case {
    TFieldType defType;
    Integer defSize;
    TFieldClass fieldClass;
    Integer fieldSize;
    const char* error;  // nullptr: binds
  };
  // Each case builds one persistent field F over one definition F, and Open checks the class
  // against the definition's type. A 10-character string binds over a 30-character definition, but
  // 4 bytes over 8 do not. ftAutoInc, ftCurrency and ftMemo bind to the listed wider classes, but
  // ftWideMemo refuses TMemoField.
  for (const Case& c : std::initializer_list<Case>{
           {ftInteger, 0, &NewField<TIntegerField>, -1, nullptr},
           {ftAutoInc, 0, &NewField<TIntegerField>, -1, nullptr},
           {ftCurrency, 0, &NewField<TFloatField>, -1, nullptr},
           {ftMemo, 0, &NewField<TBlobField>, -1, nullptr},
           {ftString, 30, &NewField<TStringField>, 10, nullptr},
           {ftString, 5, &NewField<TIntegerField>, -1, "Type mismatch for field 'F', expecting: Integer actual: String"},
           {ftWideMemo, 0, &NewField<TMemoField>, -1, "Type mismatch for field 'F', expecting: Memo actual: WideMemo"},
           {ftBytes, 8, &NewField<TBytesField>, 4, "Size mismatch for field 'F', expecting: 4 actual: 8"},
       }) {
    SCOPED_TRACE(c.error != nullptr ? c.error : "binds");
    TTestDataSet ds;
    ds.FieldDefs().Add(u"F", c.defType, c.defSize);
    TField* field = c.fieldClass(&ds);
    field->SetFieldName(u"F");
    // A size of -1 leaves the class's own default size.
    if (c.fieldSize >= 0) field->SetSize(c.fieldSize);
    field->SetDataSet(&ds);
    if (c.error == nullptr) {
      ds.Open();
      EXPECT_FALSE(ds.DefaultFields());
      EXPECT_EQ(field->FieldNo(), 1);
      ds.Close();
      EXPECT_EQ(ds.FieldCount(), 1);  // persistent fields stay
    } else {
      EXPECT_DB_ERROR(ds.Open(), c.error);
      EXPECT_FALSE(ds.Active());
    }
  }
  TTestDataSet ds;
  ds.FieldDefs().Add(u"A", ftInteger);
  TField* field = new TIntegerField(&ds);
  field->SetFieldName(u"B");
  field->SetDataSet(&ds);
  // A persistent field whose name matches no definition makes Open fail.
  EXPECT_DB_ERROR(ds.Open(), "Field 'B' not found");
}

TEST(FieldDefs, FieldListRules) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"A", ftInteger);
  ds.FieldDefs().Add(u"B", ftInteger);
  auto* a = new TIntegerField(&ds);
  a->SetFieldName(u"A");
  a->SetDataSet(&ds);
  auto* twin = new TIntegerField(&ds);
  twin->SetFieldName(u"a");
  // SetDataSet checks the field's name against the list regardless of case, so 'a' clashes with
  // 'A'.
  EXPECT_DB_ERROR(twin->SetDataSet(&ds), "Duplicate field name 'a'");
  twin->SetFieldName(u"B");
  twin->SetDataSet(&ds);
  // A field already in the list is checked the same way when renamed.
  EXPECT_DB_ERROR(twin->SetFieldName(u"A"), "Duplicate field name 'A'");
  // Moving twin to the front shifts a from 0 to 1.
  ds.Fields().SetFieldIndex(twin, 0);
  EXPECT_EQ(twin->Index(), 0);
  EXPECT_EQ(a->Index(), 1);

  ds.Open();
  // A field cannot leave the list of an open dataset.
  EXPECT_DB_ERROR(a->SetDataSet(nullptr), "Cannot perform this operation on an open dataset");
  // FieldByNumber goes by FieldNo, the definition's number (B is 2), not by list position, where
  // twin is first.
  EXPECT_EQ(ds.Fields().FieldByNumber(2), twin);
  // A field that goes away closes its open dataset first.
  delete twin;
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 1);
  ds.Open();
  // After reopening, a's FieldNo is still its definition's number.
  EXPECT_EQ(a->FieldNo(), 1);
}

TEST(FieldDefs, DeletedDefaultFieldDoesNotCloseTwice) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"A", ftInteger);
  ds.FieldDefs().Add(u"B", ftInteger);
  ds.Open();
  // Deleting a default field closes the dataset, and the close removes the remaining default field
  // too. The deleted one must not be freed again on that close.
  delete ds.FieldByName(u"A");
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);
}

TEST(FieldDefs, InitFieldDefsWithoutOpening) {
  int inits = 0;
  class Counting : public TTestDataSet {
   public:
    int* count = nullptr;
    // The override only counts calls. InitFieldDefs runs it once without opening the dataset.
    void InternalInitFieldDefs() override { ++*count; }
  } ds;
  ds.count = &inits;
  ds.InitFieldDefs();
  EXPECT_EQ(inits, 1);
  EXPECT_FALSE(ds.Active());
}

// Look-ups by name are kept in an index beside each list: every change of
// the list (rename, delete, move, clear, assign) is seen by the next
// look-up.
TEST(FieldDefs, LookUpsByNameFollowEveryChange) {
  TTestDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  for (const char16_t* name : {u"A", u"B", u"C"}) defs.Add(name, ftInteger);
  EXPECT_EQ(defs.IndexOf(u"c"), 2);
  defs[2]->SetName(u"D");
  EXPECT_EQ(defs.Find(u"C"), nullptr);
  EXPECT_EQ(defs.IndexOf(u"d"), 2);
  defs.Delete(0);
  EXPECT_EQ(defs.IndexOf(u"B"), 0);
  EXPECT_EQ(defs.IndexOf(u"A"), -1);
  // A definition added unnamed and named afterwards is found by its new name.
  defs.AddFieldDef()->SetName(u"E");
  EXPECT_EQ(defs.IndexOf(u"e"), 2);
  TTestDataSet other;
  // Assign builds the other list's look-up from the copied definitions.
  other.FieldDefs().Assign(defs);
  EXPECT_EQ(other.FieldDefs().IndexOf(u"E"), 2);
  defs.Clear();
  EXPECT_EQ(defs.Find(u"B"), nullptr);

  auto* x = new TIntegerField(&ds);
  x->SetFieldName(u"X");
  x->SetDataSet(&ds);
  auto* y = new TIntegerField(&ds);
  y->SetFieldName(u"Y");
  y->SetDataSet(&ds);
  EXPECT_EQ(ds.FindField(u"y"), y);
  y->SetFieldName(u"Z");
  EXPECT_EQ(ds.FindField(u"Y"), nullptr);
  EXPECT_EQ(ds.FindField(u"z"), y);
  // Moving y to the front leaves look-ups of the other fields correct.
  ds.Fields().SetFieldIndex(y, 0);
  EXPECT_EQ(ds.FindField(u"X"), x);
  // Taking x out of the list drops it from look-ups while Z stays found. The test then deletes x
  // itself.
  x->SetDataSet(nullptr);
  EXPECT_EQ(ds.FindField(u"X"), nullptr);
  EXPECT_EQ(ds.FindField(u"Z"), y);
  delete x;
}

TEST(FieldTypeNames, NameEveryType) {
  EXPECT_EQ(FieldTypeName(ftString), u"String");
  EXPECT_EQ(FieldTypeName(ftSingle), u"Single");
  EXPECT_EQ(FieldTypeName(ftDATimeStampOffset), u"DATimeStampOffset");
  // A value outside the enumeration gives Unknown rather than failing.
  EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(77)), u"Unknown");
}

}  // namespace
