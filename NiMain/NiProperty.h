// The base of the twelve rendering property classes. A property is a named
// object that a scene object carries in its property list to say how the
// geometry below it is drawn; each class has a fixed type id, which is also
// the index of its entry in a property state. Every class keeps one default
// instance, used wherever no property of its type is given.
#pragma once

#include "NiMain/NiObjectNET.h"
#include "NiMain/NiStream.h"

class NiProperty : public NiObjectNET {
  NiDeclareRTTI

      public :
      // The type ids, alphabetical by class name; they never change.
      enum PropertyType : u32 {
        ALPHA = 0,
        DITHER = 1,
        FOG = 2,
        MATERIAL = 3,
        REND_SPEC = 4,
        SHADE = 5,
        SPECULAR = 6,
        STENCIL = 7,
        TEXTURING = 8,
        VERTEX_COLOR = 9,
        WIREFRAME = 10,
        ZBUFFER = 11,
        MAX_TYPES = 12
      };

  NiProperty() = default;
  ~NiProperty() override = default;

  u16 GetFlags() const { return m_usFlags; }
  void SetFlags(u16 usFlags) { m_usFlags = usFlags; }

  // Named-object record, then the flag word.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The named-object test only: each class compares its own flag bits.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // The class's fixed type id, 0 to 11.
  virtual u32 GetType() const = 0;
  // Runs every controller of the property's chain; each controller decides
  // for itself whether it is active.
  virtual void UpdateControllers(f32 fTime);

  // The default instance of the class with the given type id (null until
  // that class has been registered, and for ids above 11).
  static NiProperty* GetDefaultProperty(u32 uiType);
  // Installs a class's default instance under its own type id (counted; the
  // previous default of that id is released). Each property class calls it
  // from its registration, before any property state is made; null removes
  // the default of no id and is ignored.
  static void SetDefaultProperty(NiProperty* pkProperty);
  // Releases every default instance (program end).
  static void ReleaseDefaultProperties();

  // A concrete class's start-up: its create function under its class name
  // in the loader registry and, unless an instance of the class already is
  // the default of its type id, a new default instance.
  template <class T>
  static void RegisterPropertyClass() {
    NiStream::AddLoader(T::ms_kRTTI.GetName(), T::Create);
    if (!IsExactKindOf(GetDefaultProperty(T::kType), T::ms_kRTTI)) SetDefaultProperty(MAVO_NEW T);
  }

  // "label = NAME" for a value of an enumeration whose names are the table
  // of uiNameCount entries; a value outside the table gives "label = <n>"
  // and reads nothing beyond it.
  static char* GetEnumViewerString(const char* pcLabel, u32 uiValue, const char* const* ppcNames, u32 uiNameCount);

 protected:
  // Every property class's member copy calls this first: the named-object
  // members, then the flag word. This is the source.
  void CopyMembersTo(NiProperty* pkClone);

  // A field of the flag word: the bits of the mask, shifted down.
  u32 GetFlagField(u16 usMask, u32 uiShift) const { return u32(m_usFlags & usMask) >> uiShift; }
  // Stores the value into the field's bits and leaves every other bit.
  void SetFlagField(u16 usMask, u32 uiShift, u32 uiValue) {
    m_usFlags = u16((m_usFlags & ~usMask) | ((uiValue << uiShift) & usMask));
  }

 private:
  u16 m_usFlags = 0;

  // Counted by hand rather than through NiRefPtr so that no destructor of a
  // static runs after the allocators are gone at program exit.
  static NiProperty* ms_apkDefaultProperties[MAX_TYPES];
};
