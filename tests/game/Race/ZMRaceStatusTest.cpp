#include <vector>

#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/Race/ZMRaceStatus.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"
#include "tests/game/core/raceflow_test_support.h"

namespace {

using raceflowtest::RaceFlowTest;

enum StatusPhase { StatusIdle, StatusPreview, StatusCountdown, StatusRacing };

u32 StatusPhaseId(StatusPhase p) {
  switch (p) {
    case StatusIdle:
      return CMAVOKel::StateIdB();
    case StatusPreview:
      return CZMContextGame::StatePreview();
    case StatusCountdown:
      return CZMContextGame::StateCountdown();
    case StatusRacing:
      return CZMContextGame::StateRacing();
  }
  return 0;
}

class ZMRaceStatusTest : public RaceFlowTest {
 protected:
  void SetUp() override {
    RaceFlowTest::SetUp();
    // The track is 800 long: keys count laps of 1000.
    track = Make<CZMTrackManager>();
    track->trackLength = 800.0f;
    race = Make<CZMContextGame>();
    auto* definition = Make<CZMGameDef>(race);
    definition->SetLaps(2);
    race->raceDefinition = definition;
  }
  void TearDown() override {
    // The cars' pieces are their children: no car looks at one while they go.
    CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
    while (CMAVOKel* car = cars.Next()) static_cast<CZMCar*>(car)->piece = nullptr;
    RaceFlowTest::TearDown();
  }
  // A car of the id; its pieces are made under it.
  CZMCar* MakeCar(s32 id) {
    auto* car = Make<CZMCar>();
    car->id = id;
    return car;
  }
  // The car's lap counter, and its track distance: it stands at the end of
  // a piece that starts at the distance (no piece: off the track).
  static void Place(CZMCar* car, u32 lapCounter, f32 distance, bool onTrack = true) {
    car->lapCount = static_cast<s32>(lapCounter);
    car->piece = nullptr;
    if (!onTrack) return;
    auto* piece = static_cast<CZMTrackPieceInstance*>(car->FindChildByClass(CZMTrackPieceInstance::ms_classId));
    if (piece == nullptr) piece = static_cast<CZMTrackPieceInstance*>(CZMTrackPieceInstance::Create(car));
    piece->SetStartDistance(distance);
    car->piece = piece;
    car->fraction = 1.0f;
  }
  CZMTrackManager* track = nullptr;
  CZMContextGame* race = nullptr;
};

TEST_F(ZMRaceStatusTest, RanksCarsAndRecordsFinishingPlaces) {
  struct Car {
    u32 lap;
    f32 distance;
    bool onTrack = true;
  };
  struct Step {
    StatusPhase phase;
    std::vector<Car> cars;  // in the order of the case's ids
    std::vector<u32> order;
    std::vector<s32> finish;
    std::vector<f32> progress;
  };
  struct Case {
    const char* name;
    std::vector<s32> ids;
    std::vector<Step> steps;
  } cases[] = {
      {"keys, ties, finishing",
       {1, 2, 3},
       {
           // Not ranked before the countdown.
           {StatusPreview, {{1, 300}, {1, 100}, {1, 300}}, {0, 1, 2}, {-1, -1, -1}, {0, 0, 0}},
           // Equal keys keep the lower id first.
           {StatusCountdown, {{1, 300}, {1, 100}, {1, 300}}, {1, 0, 2}, {-1, -1, -1}, {700, 900, 700}},
           // A distance at or past length + 200 keeps the car's last progress.
           {StatusRacing, {{1, 1000}, {1, 50}, {2, 900}}, {2, 1, 0}, {-1, -1, -1}, {700, 950, 1100}},
           // A car without a piece keeps its progress too.
           {StatusRacing, {{1, 400}, {1, 50, false}, {2, 900}}, {2, 1, 0}, {-1, -1, -1}, {600, 950, 1100}},
           // Completed laps (counter - 1) reaching the race's 2 laps finish the car.
           {StatusRacing, {{3, 900}, {1, 50}, {2, 900}}, {0, 2, 1}, {0, -1, -1}, {2100, 950, 1100}},
           {StatusRacing, {{3, 900}, {3, 999}, {2, 900}}, {0, 1, 2}, {0, 1, -1}, {2100, 2001, 1100}},
           // Finished cars stay ahead in finishing order, whatever their laps.
           {StatusRacing, {{9, 0}, {9, 0}, {3, 0}}, {0, 1, 2}, {0, 1, 2}, {2100, 2001, 3000}},
           // Idle makes the arrays anew.
           {StatusIdle, {{3, 0}, {3, 0}, {3, 0}}, {0, 1, 2}, {-1, -1, -1}, {0, 0, 0}},
       }},
      {"lap counter 0 counts no lap", {1, 2}, {{StatusRacing, {{0, 500}, {0, 600}}, {0, 1}, {-1, -1}, {-500, -600}}}},
      // Cars whose id is not in 1 .. the car count are passed over.
      {"ids out of range",
       {1, 7, 0},
       {{StatusRacing, {{1, 300}, {5, 0}, {5, 0}}, {0, 1, 2}, {-1, -1, -1}, {700, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZMRaceStatus* status = Make<CZMRaceStatus>();
    std::vector<CZMCar*> cars;
    for (s32 id : c.ids) cars.push_back(MakeCar(id));
    for (size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE(s);
      const Step& step = c.steps[s];
      for (size_t i = 0; i < cars.size(); ++i)
        Place(cars[i], step.cars[i].lap, step.cars[i].distance, step.cars[i].onTrack);
      EXPECT_EQ(status->Update(StatusPhaseId(step.phase)), 0);
      ASSERT_EQ(status->carCount, c.ids.size());
      std::vector<u32> order;
      std::vector<s32> finish;
      std::vector<f32> progress;
      for (u32 p = 0; p < status->carCount; ++p) {
        order.push_back(status->GetCarAtPosition(p));
        finish.push_back(status->finishPlaces[p]);
        progress.push_back(status->GetProgress(p + 1));
        // Positions are written by the ranking only.
        const bool ranked = step.phase == StatusCountdown || step.phase == StatusRacing;
        EXPECT_EQ(status->GetPositionOfCar(status->GetCarAtPosition(p) + 1), ranked ? p : 0u);
      }
      EXPECT_EQ(order, step.order);
      EXPECT_EQ(finish, step.finish);
      EXPECT_EQ(progress, step.progress);
    }
    // Queries outside the car range.
    const u32 n = status->carCount;
    EXPECT_EQ(status->GetProgress(0), 0.0f);
    EXPECT_EQ(status->GetProgress(n + 1), 0.0f);
    EXPECT_EQ(status->GetCarAtPosition(n), 0u);
    EXPECT_EQ(status->GetPositionOfCar(0), 0u);
    EXPECT_EQ(status->GetPositionOfCar(n + 1), 0u);
    EXPECT_EQ(status->GetPositionOfCar(7), 0u);
    for (CZMCar* car : cars) {
      car->piece = nullptr;
      delete car;
    }
    delete status;
  }
}

// The laps are counted in the first track manager's length as it stands at
// each ranking; with no track manager the length is 0, and a car 200 or more
// along keeps its last progress.
TEST_F(ZMRaceStatusTest, CountsLapsInTheFirstTrackManagersLength) {
  CZMRaceStatus* status = Make<CZMRaceStatus>();
  CZMCar* car = MakeCar(1);
  const struct {
    const char* name;
    f32 length;  // < 0: no track manager
    u32 lap;
    f32 distance;
    f32 progress;
  } cases[] = {
      {"800 long", 800.0f, 2, 300.0f, 1700.0f},
      {"a second manager is not asked", 800.0f, 1, 999.0f, 1.0f},
      {"the length as it stands", 100.0f, 2, 250.0f, 350.0f},
      {"past length + 200 keeps the progress", 100.0f, 2, 300.0f, 350.0f},
      {"no track manager: 200 long", -1.0f, 1, 150.0f, 50.0f},
      {"no track manager, 200 along", -1.0f, 2, 200.0f, 50.0f},
  };
  CZMTrackManager* second = Make<CZMTrackManager>();
  second->trackLength = 5000.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.length < 0.0f) {
      delete track;
      delete second;
      track = second = nullptr;
    } else {
      track->trackLength = c.length;
    }
    Place(car, c.lap, c.distance);
    status->Update(StatusPhaseId(StatusRacing));
    EXPECT_EQ(status->GetProgress(1), c.progress);
  }
}

TEST_F(ZMRaceStatusTest, ArraysFollowTheNumberOfCars) {
  CZMRaceStatus* status = Make<CZMRaceStatus>();
  EXPECT_EQ(status->GetEnableStage(), MAVO_PRESTAGE1);
  status->Update(StatusPhaseId(StatusRacing));
  EXPECT_EQ(status->carCount, 0u);
  EXPECT_EQ(status->GetCarAtPosition(0), 0u);
  EXPECT_EQ(status->GetProgress(1), 0.0f);

  CZMCar* first = MakeCar(1);
  Place(first, 3, 0.0f);  // completed its 2 laps
  status->Update(StatusPhaseId(StatusRacing));
  EXPECT_EQ(status->finishPlaces[0], 0);
  // A second car makes the arrays anew: no car has finished.
  MakeCar(2);
  status->Update(StatusPhaseId(StatusPreview));
  ASSERT_EQ(status->carCount, 2u);
  EXPECT_EQ(status->finishPlaces[0], -1);
  EXPECT_EQ(status->finishPlaces[1], -1);
}

}  // namespace
