// A texture whose image comes from a file (by name) or from pixel data held
// in memory. Made by name, a texture only records the file: a renderer reads
// it when it prepares its own copy, or LoadPixelDataFromFile reads it
// through the default image converter.
//
// While the program-wide precache switch is on (the start-up value), the
// create functions and the end of a NIF load ask every renderer to prepare
// the texture at once.
#pragma once

#include "NiMain/NiPixelData.h"
#include "NiMain/NiTexture.h"

class NiSourceTexture : public NiTexture {
  NiDeclareRTTI

      public :
      // {LAYOUT_DEFAULT, MIP_DEFAULT, ALPHA_DEFAULT}, for callers without a
      // preference.
      static const FormatPrefs ms_kDefaultPrefs;

  // A texture of the named file (the name standardised, the platform name
  // made from it); unheld. With the precache switch on, null when a
  // renderer cannot prepare it.
  static NiSourceTexture* CreateFromFile(const char* pcFileName, const FormatPrefs& kPrefs = ms_kDefaultPrefs);
  // A texture holding the pixel data; unheld, and null as above.
  static NiSourceTexture* CreateFromPixelData(NiPixelData* pkPixelData, const FormatPrefs& kPrefs = ms_kDefaultPrefs);

  ~NiSourceTexture() override;

  // Asks every renderer, in list order, to prepare the texture; false at the
  // first refusal, true when all agree (and when there is no renderer).
  bool Precache();

  static void SetUsePrecache(bool bPrecache) { ms_bPrecache = bPrecache; }
  static bool GetUsePrecache() { return ms_bPrecache; }

  // From the first renderer data when there is some, else level 0 of the
  // pixel data, else 0.
  u32 GetWidth() const override;
  u32 GetHeight() const override;

  // Reads the named file through the default converter, offering the
  // current pixel data for reuse; a failed read leaves no pixel data. Does
  // nothing for a texture without a file name.
  virtual void LoadPixelDataFromFile();
  virtual void DropPixelData();

  const char* GetFileName() const { return m_pcFileName; }
  const char* GetPlatformSpecificFileName() const { return m_pcPlatformFileName; }
  // Frees both file names and leaves the texture without them (a texture
  // whose image another texture now stands in for).
  void FreeFileNames();
  NiPixelData* GetPixelData() const { return m_spPixelData; }
  u32 GetKept() const { return m_uiKept; }

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // Precaches when the switch is on.
  void FinishLoading() override;

  // An empty texture to be loaded.
  static NiObject* Create();
  // Enters NiSourceTexture and NiBltSource in the NIF stream's loader
  // registry.
  static void RegisterLoaders();

  // The image part of the records of source textures and blit sources:
  // external 1 and the file name, or external 0, then has-pixel-data and,
  // with pixel data, its link id.
  static void WriteImageSource(NiStream& kStream, const char* pcFileName, const NiPixelData* pkPixelData);
  // Reads the file name of an external record into pcFileName and makes
  // the platform name from it, which the stream's LocateFile may rewrite
  // when bLocate is set. Both are heap strings replacing the old ones.
  static void ReadFileNames(NiStream& kStream, char*& pcFileName, char*& pcPlatformFileName, bool bLocate);
  // Registers what that part links to (nothing for a file name); answers
  // the pixel data's registration, or true.
  static bool RegisterImageSource(NiStream& kStream, const char* pcFileName, NiPixelData* pkPixelData);

  // Files before this version stored the bump-map layout where they meant
  // the default one.
  static constexpr u32 kBumpLayoutVersion = 0x0303000C;

 protected:
  NiSourceTexture();

 private:
  u32 m_uiKept = 1;
  char* m_pcFileName = nullptr;
  char* m_pcPlatformFileName = nullptr;
  NiRefPtr<NiPixelData> m_spPixelData;

  static bool ms_bPrecache;
};
