// The shared, streamable vertex store of every drawable: positions, normals,
// colours and any number of texture-coordinate sets (one after another, each
// a full set per vertex), with a model-space bounding sphere. Several
// geometry objects may share one data object; clones always do.
//
// The data owns its arrays (tracked array allocations) and frees them when it
// dies, unless a renderer keeps a record on it: the renderer then takes the
// arrays over together with its record, because the graphics hardware may
// still read them.
#pragma once

#include "NiMain/NiBound.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiObject.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPoint3.h"

class NiGeometryData : public NiObject {
  NiDeclareRTTI

      public :
      // Which arrays were changed in place since the renderer last uploaded
      // them; code that edits the arrays sets the bits, the renderer clears the
      // whole word after its upload.
      enum : u16 {
        VERTEX_MASK = 0x0001,
        NORMAL_MASK = 0x0002,
        COLOR_MASK = 0x0004,
        TEXTURE_MASK = 0x0008,
      };

  // Takes ownership of the arrays (each may be null). One texture set when
  // texture coordinates are given. The bound comes from the positions (the
  // zero sphere without them).
  NiGeometryData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor, NiPoint2* pkTexture);
  NiGeometryData();
  ~NiGeometryData() override;
  NiGeometryData(const NiGeometryData&) = delete;
  NiGeometryData& operator=(const NiGeometryData&) = delete;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  virtual void SetActiveVertexCount(u16) {}
  virtual u16 GetActiveVertexCount() const { return m_usVertices; }
  virtual void CalculateNormals() = 0;

  // Makes a normal array when there is none; bClear fills the whole array
  // with zeros.
  void CreateNormals(bool bClear);
  // Start of a texture set; null when there is no such set.
  NiPoint2* GetTextureSet(u16 usSet) const;
  // Frees each current array that is not its own replacement and stores the
  // new ones (nulls allowed); one texture set when coordinates are given,
  // else none. The bound follows the new positions (kept without them).
  void ReplaceArrays(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor, NiPoint2* pkTexture);

  u16 GetVertexCount() const { return m_usVertices; }
  u16 GetTextureSets() const { return m_usTextureSets; }
  // For callers that lay out more than one set after ReplaceArrays.
  void SetTextureSets(u16 usSets) { m_usTextureSets = usSets; }
  NiPoint3* GetVertices() const { return m_pkVertex; }
  NiPoint3* GetNormals() const { return m_pkNormal; }
  NiColorRGBA* GetColors() const { return m_pkColor; }
  NiPoint2* GetTextures() const { return m_pkTexture; }
  const NiBound& GetBound() const { return m_kBound; }
  void SetBound(const NiBound& kBound) { m_kBound = kBound; }
  u16 GetDataID() const { return m_usDataID; }
  u16 GetRevisionID() const { return m_usRevisionID; }
  void MarkAsChanged(u16 usFlags) { m_usRevisionID = u16(m_usRevisionID | usFlags); }
  void ClearRevisionID() { m_usRevisionID = 0; }

  // The renderer's record on this data: made, owned and freed by the
  // renderer. When one is attached as the data dies, the renderer's purge
  // takes the four arrays over with it and the data frees none of them.
  void* GetRendererData() const { return m_pvRendererData; }
  void SetRendererData(void* pvData) { m_pvRendererData = pvData; }

 protected:
  u16 m_usVertices = 0;
  u16 m_usTextureSets = 0;
  NiBound m_kBound;
  NiPoint3* m_pkVertex = nullptr;
  NiPoint3* m_pkNormal = nullptr;
  NiColorRGBA* m_pkColor = nullptr;
  NiPoint2* m_pkTexture = nullptr;
  u16 m_usDataID;
  u16 m_usRevisionID = 0;
  void* m_pvRendererData = nullptr;

 private:
  void FreeArrays();
  static u16 ms_usNextDataID;
};
