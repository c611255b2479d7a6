// The room page's logic: each time the page is shown it fills
// "room_slider1" with one button per room of the current voltage, in the
// database's order (locked rooms with the locked button; rooms in the lock
// list left out; in the track editor every room number). A click picks the
// level and leads to the track page (the time-trial track page in time
// trial) or, in a championship, completes the set-up at once.
//
// While a room button is highlighted a picture show runs beside the list:
// two picture polygons cross-fade through the room's pictures, each loaded
// in the background. The show's state is program-wide and shared with the
// track page, which shows its track pictures the same way.
//
// No script keywords.
#pragma once

#include "engine/System/MAVOString.h"
#include "game/FrontEnd/ZMPageHandler.h"

class CAMAVOResourceInstance;

// How the picture show loads a picture file as a texture resource (found or
// made, created only or loaded; the show then starts it); tests put a
// stand-in. Unset: the resource manager's texture of that file.
struct ZMPageRoomHooks {
  CAMAVOResourceInstance* (*loadPicture)(const char* file, bool createOnly) = nullptr;
};
ZMPageRoomHooks& ZMGetPageRoomHooks();

class CZMPageRoom : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Stage mask 1.
  CZMPageRoom(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageRoom() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The picture show, kept across visits and shared with the track page.
  // The next picture is held by its resource name and found again each
  // time, so a picture deleted meanwhile reads as none.
  static inline u32 ms_room = 0;
  static inline u32 ms_pictureIndex = 0;
  static inline CMAVOString ms_nextPicture;
  static inline u32 ms_swapWanted = 0;
  static inline u32 ms_topPicture = 0;

  // The show's shared steps: the next picture starts loading; the picture
  // show is reset (swap wanted, first picture, first layer, no picture);
  // the cross-fade once the next picture has loaded and a swap is wanted
  // (the layers pic1 and pic2 looked up in the page).
  static void LoadNextPicture(const CMAVOString& file, bool createOnly);
  static void ResetPictureShow();
  static void CrossFade(CZMPageHandler* page, const char* pic1, const char* pic2);
  // The picture of the next picture's name, when it exists and is loaded.
  static CAMAVOResourceInstance* LoadedNextPicture();

 private:
  void FillList();
};
