// File objects, their statuses, and the script reader and writer over the
// memory card (also as the tokenizer's "MEM" sources).
#include "engine/Storage/CMAVOStorageDeviceScriptReader.h"
#include "engine/Storage/CMAVOStorageDeviceScriptWriter.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "tests/engine/Storage/StorageTestSupport.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"

namespace storagetest {
namespace {

// Runs storage file objects against an in-memory card: the status codes and their texts, a script
// subtree saved and loaded again, and loads held to a list of allowed classes. The fixture
// supplies a two-object tree and a one-class rule list. Tests pass these through the writer, the
// reader and the tokenizer's file source, then compare block text, fields and statuses. Objects
// are made below a root shared by the whole process, so a test deletes what it creates there.
TEST(StorageFileStatusTest, TextsAndTheStatusMapping) {
  struct Text {
    u32 status;
    const char* text;
  };
  // The last two rows have no text of their own. 12 and 0xFFFFFFFF must get the text of 9, so the
  // lookup cannot use the status as an unchecked index.
  const Text texts[] = {{0, " OK "},
                        {3, " NOT ENOUGH SPACE "},
                        {4, " FILE ALREADY EXISTS "},
                        {7, " READ ERROR "},
                        {9, " UNKNOWN ERROR "},
                        {12, " UNKNOWN ERROR "},
                        {0xFFFFFFFFu, " UNKNOWN ERROR "}};
  for (const Text& t : texts) EXPECT_STREQ(CMAVOStorageDeviceFile::StatusText(t.status), t.text) << t.status;
  // Pairs of device status and resulting file status. The two numberings differ: device status 3
  // becomes 5, and looked up unmapped it would give the text for a lack of space. 6, 8 and the
  // larger values tried here end as 9, the unknown error.
  const u32 mapping[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 5}, {4, 6},  {5, 7},
                            {6, 9}, {7, 8}, {8, 9}, {9, 9}, {10, 9}, {77, 9}};
  for (const auto& m : mapping) EXPECT_EQ(CMAVOStorageDeviceFile::StatusFor(m[0]), m[1]) << m[0];
}

class StorageFileTest : public StorageTest {
 protected:
  // A thing with a child, as the game's pages save a subtree.
  CStoredThing* MakeTree(CMAVOKel* parent) {
    CStoredThing* top = static_cast<CStoredThing*>(CStoredThing::Create(parent));
    top->name = CMAVOString("status");
    top->k = 12;
    CStoredThing* child = static_cast<CStoredThing*>(CStoredThing::Create(top));
    // WriteScript leaves out a zero k and an empty text, so the child gets both, with a space and
    // a minus sign to survive the round trip.
    child->text = CMAVOString("best lap");
    child->k = -3;
    return top;
  }
  static std::string Text(CMAVOKel* root) { return zmtest::BlockText(root); }
  // The rules point at m_allowed instead of holding a copy, so they are valid only while the
  // fixture lives. The class number is fetched at the call because it is 0 until the class is
  // registered.
  CMAVOKelScriptCardRules Rules() {
    m_allowed = CStoredThing::ms_classId;
    return {&m_allowed, 1};
  }
  u32 m_allowed = 0;
  // Counted up through the hook's context pointer, since the hook lambda captures nothing.
  int m_errors = 0;
};

TEST_F(StorageFileTest, AZeroByteReadAndClosingAnUnopenedFileLeaveTheDeviceAlone) {
  CMAVOStorageDeviceFile file(device);
  char buffer[4];
  // Set to OK beforehand, so the READ_NOTHING checked below must come from the read.
  manager->lastStatus = MAVO_STORAGE_OK;
  EXPECT_EQ(file.Read(buffer, 0), 0);
  EXPECT_EQ(file.GetStatus(), u32(MAVO_FILE_READ_ERROR));
  EXPECT_EQ(Last(), MAVO_STORAGE_READ_NOTHING);
  // A marker value: if Close touched the status of a file with no handle, it would be lost.
  file.SetStatus(MAVO_FILE_EXISTS);
  file.Close();
  EXPECT_EQ(file.GetStatus(), u32(MAVO_FILE_EXISTS));
  EXPECT_EQ(file.handle, -1);
  file.SetStatus(MAVO_FILE_OK);
  // The read left READ_NOTHING with the manager; OK has to be back there once the file's status is
  // OK.
  EXPECT_EQ(Last(), MAVO_STORAGE_OK);
  EXPECT_STREQ(file.GetStatusText().c_str(), " OK ");
}

TEST_F(StorageFileTest, ASubtreeWrittenAndReadBackIsTheSameTree) {
  CStoredThing* saved = MakeTree(Root());
  CMAVOStorageDeviceScriptWriter writer;
  ASSERT_EQ(writer.Write("details.kec", saved, device, CMAVOKelScriptWriter::kModeBlocks), u32(MAVO_FILE_OK));

  // A separate parent keeps the loaded copy apart from the original, so First() can only be the
  // object just read.
  CStoredThing* holder = static_cast<CStoredThing*>(CStoredThing::Create(Root()));
  CMAVOStorageDeviceScriptReader reader;
  const CMAVOKelScriptCardRules rules = Rules();
  ASSERT_EQ(reader.Read("details.kec", holder, device, &rules), u32(MAVO_FILE_OK));
  ASSERT_NE(holder->First(), nullptr);
  EXPECT_EQ(Text(holder->First()), Text(saved));
  // Checked directly as well, because a field the writer forgot would be missing from both texts
  // and they would still match.
  EXPECT_EQ(static_cast<CStoredThing*>(holder->First())->k, 12);

  // The payload is the text without its terminating zero.
  EXPECT_EQ(ReadFile("details.kec"), Text(saved));
  delete holder;
  delete saved;
}

TEST_F(StorageFileTest, TheReaderAndWriterReportMissingFilesCardsAndRoom) {
  CStoredThing* holder = static_cast<CStoredThing*>(CStoredThing::Create(Root()));
  CMAVOStorageDeviceScriptReader reader;
  const CMAVOKelScriptCardRules rules = Rules();
  EXPECT_EQ(reader.Read("details.kec", holder, device, &rules), u32(MAVO_FILE_NOT_FOUND));
  HostCardRemove(CARD_SLOT_A);
  // The manager is refreshed after the card is pulled and again after it returns, so the device
  // state matches the slot before the next call.
  manager->Refresh();
  EXPECT_EQ(reader.Read("details.kec", holder, device, &rules), u32(MAVO_FILE_READ_ERROR));
  EXPECT_EQ(holder->First(), nullptr);
  HostCardInsert(CARD_SLOT_A);
  manager->Refresh();

  // A new file on a card without room: nothing is written.
  HostCardShrinkFreeSpace(CARD_SLOT_A, 30);
  CStoredThing* saved = MakeTree(Root());
  CMAVOStorageDeviceScriptWriter writer;
  EXPECT_EQ(writer.Write("details.kec", saved, device, CMAVOKelScriptWriter::kModeBlocks), u32(MAVO_FILE_NO_SPACE));
  EXPECT_EQ(Last(), MAVO_STORAGE_NO_SPACE);
  s32 freeFiles = 0;
  // With the whole directory still free, the refused write cannot have left an empty entry behind.
  ASSERT_EQ(CARDFreeBlocks(CARD_SLOT_A, nullptr, &freeFiles), CARD_RESULT_READY);
  EXPECT_EQ(freeFiles, CARD_MAX_FILE);

  // Replacing a save needs room for a second copy beside it: refused before
  // the card is touched, the old save intact.
  HostCardClearInjections();
  ASSERT_EQ(writer.Write("details.kec", saved, device, CMAVOKelScriptWriter::kModeBlocks), u32(MAVO_FILE_OK));
  const std::string before = ReadFile("details.kec");
  // Takes the free sectors but one. With 20 free, 19 go and one stays, which is too little for the
  // second copy although the card is not full.
  HostCardShrinkFreeSpace(CARD_SLOT_A, device->GetFreeSpace() / kSector - 1);
  EXPECT_EQ(writer.Write("details.kec", saved, device, CMAVOKelScriptWriter::kModeBlocks), u32(MAVO_FILE_NO_SPACE));
  EXPECT_EQ(Last(), MAVO_STORAGE_NO_SPACE);
  EXPECT_EQ(ReadFile("details.kec"), before);
  delete saved;
  delete holder;
}

TEST_F(StorageFileTest, CardDataMayOnlyMakeTheAllowedClasses) {
  ASSERT_EQ(WriteFile("details.kec",
                      "class CStoredThing { k 4 }\n"
                      "class CMAVOGeneralDispatcher { }\n"
                      "include \"SCRIPTS\\USERINIT.KEC\"\n"),
            MAVO_FILE_OK);
  CStoredThing* holder = static_cast<CStoredThing*>(CStoredThing::Create(Root()));
  CMAVOStorageDeviceScriptReader reader;
  const CMAVOKelScriptCardRules rules = Rules();
  const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().scriptError = [](const char*, void* count) { ++*static_cast<int*>(count); };
  MAVOGetTokenCacheHooks().scriptErrorContext = &m_errors;
  // The status speaks for the file, not its contents: a script with refused parts still answers
  // OK.
  EXPECT_EQ(reader.Read("details.kec", holder, device, &rules), u32(MAVO_FILE_OK));
  // One error for the class and one for the include at least; the arguments of a refused keyword
  // may add lines of their own.
  EXPECT_GE(m_errors, 2);
  ASSERT_NE(holder->First(), nullptr);
  EXPECT_EQ(holder->Next(holder->First()), nullptr);
  EXPECT_EQ(static_cast<CStoredThing*>(holder->First())->k, 4);
  delete holder;
}

TEST_F(StorageFileTest, CardDataLeavesTheWordRegistryAsItWas) {
  std::string text = "class CStoredThing { ";
  // Fifty unknown words stay below the hundredth error, where reading stops, so the k and text
  // behind them are still reached.
  for (int i = 0; i < 50; ++i) text += "zzCardWord" + std::to_string(i) + " ";
  text += "k 5 text \"kept\" }";
  ASSERT_EQ(WriteFile("details.kec", text), MAVO_FILE_OK);
  CStoredThing* holder = static_cast<CStoredThing*>(CStoredThing::Create(Root()));
  const u32 words = CMAVOTokenManager::Get()->Count();
  const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().scriptError = [](const char*, void*) {};
  CMAVOStorageDeviceScriptReader reader;
  const CMAVOKelScriptCardRules rules = Rules();
  EXPECT_EQ(reader.Read("details.kec", holder, device, &rules), u32(MAVO_FILE_OK));
  // Words met in card data must not stay registered, or loading saves would make the registry
  // grow.
  EXPECT_EQ(CMAVOTokenManager::Get()->Count(), words);
  ASSERT_NE(holder->First(), nullptr);
  EXPECT_EQ(static_cast<CStoredThing*>(holder->First())->k, 5);
  EXPECT_STREQ(static_cast<CStoredThing*>(holder->First())->text.c_str(), "kept");
  delete holder;
}

TEST_F(StorageFileTest, AMemSourceReadsATrackSave) {
  ASSERT_EQ(WriteFile("details.kec", "class CStoredThing { k 1 }"), MAVO_FILE_OK);
  // Under another comment the same file name is a second save, and k tells which one was read: 1
  // for the first, 7 for this one.
  device->SetComment("LOOP");
  ASSERT_EQ(WriteFile("details.kec", "class CStoredThing { k 7 }"), MAVO_FILE_OK);
  // Put back so that the source has to find the save by the name in its path, not by the device's
  // current comment.
  device->SetComment("ZarmindaleSave");
  CStoredThing* holder = static_cast<CStoredThing*>(CStoredThing::Create(Root()));
  const CMAVOKelScriptCardRules rules = Rules();
  {
    CMAVOCacheKelScriptCreator creator("MEM0:\\LOOP", holder, CMAVOTokenCache::kSourceFile, 1000, 1, &rules);
    EXPECT_TRUE(creator.IsOpen());
  }
  ASSERT_NE(holder->First(), nullptr);
  EXPECT_EQ(static_cast<CStoredThing*>(holder->First())->k, 7);
  {
    CMAVOCacheKelScriptCreator missing("MEM0:\\NONE", holder, CMAVOTokenCache::kSourceFile, 1000, 1, &rules);
    EXPECT_FALSE(missing.IsOpen());
  }
  // Read without a class list, a "MEM" source is still card data.
  device->SetComment("EIGHT");
  ASSERT_EQ(WriteFile("details.kec", "include \"SCRIPTS\\USERINIT.KEC\"\nclass CStoredThing { k 8 }"), MAVO_FILE_OK);
  std::vector<std::string> errors;
  const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().scriptError = [](const char* text, void* log) {
    static_cast<std::vector<std::string>*>(log)->push_back(text);
  };
  MAVOGetTokenCacheHooks().scriptErrorContext = &errors;
  { CMAVOCacheKelScriptCreator creator("MEM0:\\EIGHT", holder, CMAVOTokenCache::kSourceFile, 1000, 1); }
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("not allowed in card data"), std::string::npos) << errors[0];
  // The object with k 7 is still the first child, so the new one is the second. The
  // allowed-looking class is created even though no list was given.
  ASSERT_NE(holder->Next(holder->First()), nullptr);
  EXPECT_EQ(static_cast<CStoredThing*>(holder->Next(holder->First()))->k, 8);
  delete holder;
}

}  // namespace
}  // namespace storagetest
