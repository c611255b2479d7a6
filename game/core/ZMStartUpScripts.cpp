// The start-up's scripts, compiled with the root as the current object.
#include "game/core/ZMStartUpData.h"

// Compile this before the GUI script, which re-opens "LicenceMessage" by name. The "::" form names
// an existing object, so the context "startup" must already exist; it comes from the
// CZMContextStartUp registration, which asks for creation at start-up. CMAVOConsoleResetTest must
// be registered too, since both hand-driven contexts hold one. Each of these contexts sits in its
// own CMAVOKelGame with propagatestage 0, which keeps the frame walk out, while its own
// enablestage turns on the three stages that the hand-driven calls use. The object names are
// lookup keys, so a renamed one has to change wherever it is looked up.
const char kZMStartUpScript[] = R"KEC(
! The start-up context's display: the renderer and its sorter, and the
! image converter.
class CZMContextStartUp :: "startup"
{
    renderer 640, 480, 0
    alphasorter
    imageconvertor
}

class CMAVOResourceManager
{
}

class CMAVOResourceArena { name "podiumresources" }
class CMAVOResourceArena { name "cars" }
class CMAVOResourceArena { name "track" }
class CMAVOResourceArena { name "trackOTextures" }
class CMAVOResourceArena { name "room" }
class CMAVOResourceArena { name "fx resources" }
class CMAVOResourceArena { name "carimages" }
class CMAVOResourceArena { name "font files" }
class CMAVOResourceArena { name "loading files" }
class CMAVOResourceArena { name "cam resources" }
class CMAVOResourceArena { name "messagebox resources" }

! Two contexts the frame walk never reaches (their parents propagate no
! stage): the start-up and the loading screen drive them by hand.
class CMAVOKelGame
{
    propagatestage 0
    class CMAVOContextGame
    {
        name "LicenceMessage"
        enablestage prestage1 | prestage2 | poststage2
        class CMAVOConsoleResetTest
        {
        }
    }
}

class CMAVOKelGame
{
    propagatestage 0
    class CMAVOContextGame
    {
        name "LoadingError"
        enablestage prestage1 | prestage2 | poststage2
        class CMAVOConsoleResetTest
        {
        }
    }
}
)KEC";

// The first block re-opens "LicenceMessage" from kZMStartUpScript, so that script has to be
// compiled earlier; "LoadingError" gets no GUI root here. The text's rectangle spans the full 640
// width and is centred in a 480-line display: it starts at 226 and is 28 high, so its middle is
// 226 + 14 = 240. The second block stands outside any context, so its root is made under the
// object current at compile time. That root starts empty, and kZMMessageBoxScript later finds it
// by the name "message box gui", so the two spellings must match. It clears to white, the licence
// root to black.
const char kZMStartUpGuiScript[] = R"KEC(
class CMAVOContextGame :: "LicenceMessage"
{
    class CMAVOGUIRoot
    {
        name "ngui"
        clear clear_stencil | clear_zbuffer | clear_backbuffer
        background 0.0, 0.0, 0.0
        class CMAVOGUIAutoText
        {
            name "licencemessage"
            enablestage 4
            propagatestage 4
            rectposition 0.0, 226.0, 640.0, 28.0
            alignarea align_percent_width
            rectpercent 50.0, 50.0, 0.0, 0.0
            normal 4, 1.0, 1.0, 1.0, 1.0
            trackto "nom1", "", "", ""
        }
    }
}

class CMAVOGUIRoot
{
    name "message box gui"
    clear clear_stencil | clear_zbuffer | clear_backbuffer
    background 1.0, 1.0, 1.0
}
)KEC";

// Needs the "message box gui" root from kZMStartUpGuiScript. Child rectangles are relative to
// their parent, so the sums must be kept when resizing. The 560 x 240 box at 40, 120 is centred in
// 640 x 480. Its frame adds up as 32 + 496 + 32 = 560 across and 32 + 176 + 32 = 240 down. The
// title bar at -16 straddles the top edge. The plates are 168 wide (16 + 136 + 16) and start at
// 12, 196 and 380, leaving gaps of 16 and a margin of 12 at both ends. The tracking lines refer to
// label ids, so renumbering a label means changing them too.
const char kZMMessageBoxScript[] = R"KEC(
! The shared message box of the memory-card pages, the results and the
! controller checker, built into the box's root: the box and its three
! button plates start hidden; opening the box shows it and the plates its
! question needs. The box is near opaque and its message dark, so that the
! text reads over any page; the title bar and the plates are wide enough
! for the titles and labels of the large font (a longer one is drawn in
! the small font), centred on them. A label turns yellow while it has the
! focus.
class CMAVOGUIRoot :: "message box gui"
{
    class CMAVOGUIAutoIcon
    {
        name "message_box_general"
        enablestage 0
        propagatestage 0
        rectposition 40.0, 120.0, 560.0, 240.0
        colour 4, 1.0, 1.0, 1.0, 0.94
        class CMAVOGUIAutoIcon
        {
            name "frame_tl"
            rectposition 0.0, 0.0, 32.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin1"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_tr"
            rectposition 528.0, 0.0, 32.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin1"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_bl"
            rectposition 0.0, 208.0, 32.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin1"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_br"
            rectposition 528.0, 208.0, 32.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin1"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_l"
            rectposition 0.0, 32.0, 32.0, 176.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin1"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_r"
            rectposition 528.0, 32.0, 32.0, 176.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin1"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_t"
            rectposition 32.0, 0.0, 496.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin2"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_b"
            rectposition 32.0, 208.0, 496.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin2"
        }
        class CMAVOGUIAutoIcon
        {
            name "title_box"
            rectposition 120.0, -16.0, 320.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\skint2"
            class CMAVOGUIAutoText
            {
                name "message_title"
                alignarea align_percent_width | align_percent_height
                rectpercent 50.0, 0.0, 50.0, 0.0
                font "data\gui\font\femblem"
                text "titlem1"
                normal 4, 1.0, 1.0, 1.0, 1.0
            }
        }
        class CMAVOGUIAutoText
        {
            name "message_text"
            rectposition 40.0, 40.0, 480.0, 120.0
            font "data\gui\font\femblemsm"
            text "messagem1"
            wrap 480
            normal 4, 0.05, 0.07, 0.2, 1.0
        }
        class CMAVOGUIAutoIcon
        {
            name "message_yes_but"
            enablestage 0
            propagatestage 0
            rectposition 12.0, 184.0, 168.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            class CMAVOGUIAutoIcon
            {
                name "arrow_l"
                rectposition -10.0, 4.0, 8.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "arrow_r"
                rectposition 170.0, 4.0, 8.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_l"
                rectposition 0.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_r"
                rectposition 152.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_m"
                rectposition 16.0, 0.0, 136.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint2"
                class CMAVOGUIAutoText
                {
                    name "message_yes_text"
                    id 20101
                    alignarea align_percent_width | align_percent_height
                    rectpercent 50.0, 0.0, 50.0, 0.0
                    font "data\gui\font\femblem"
                    text "Yes"
                    normal 4, 1.0, 1.0, 1.0, 1.0
                    hover 4, 1.0, 0.85, 0.1, 1.0
                    tracking 20102, 20102, 0, 0
                }
            }
        }
        class CMAVOGUIAutoIcon
        {
            name "message_no_but"
            enablestage 0
            propagatestage 0
            rectposition 196.0, 184.0, 168.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            class CMAVOGUIAutoIcon
            {
                name "arrow_l"
                rectposition -10.0, 4.0, 8.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "arrow_r"
                rectposition 170.0, 4.0, 8.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_l"
                rectposition 0.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_r"
                rectposition 152.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_m"
                rectposition 16.0, 0.0, 136.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint2"
                class CMAVOGUIAutoText
                {
                    name "message_no_text"
                    id 20102
                    alignarea align_percent_width | align_percent_height
                    rectpercent 50.0, 0.0, 50.0, 0.0
                    font "data\gui\font\femblem"
                    text "No"
                    normal 4, 1.0, 1.0, 1.0, 1.0
                    hover 4, 1.0, 0.85, 0.1, 1.0
                    tracking 20101, 20101, 0, 0
                }
            }
        }
        class CMAVOGUIAutoIcon
        {
            name "message_other_but"
            enablestage 0
            propagatestage 0
            rectposition 380.0, 184.0, 168.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            class CMAVOGUIAutoIcon
            {
                name "arrow_l"
                rectposition -10.0, 4.0, 8.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "arrow_r"
                rectposition 170.0, 4.0, 8.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_l"
                rectposition 0.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_r"
                rectposition 152.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_m"
                rectposition 16.0, 0.0, 136.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint2"
                class CMAVOGUIAutoText
                {
                    name "message_other_text"
                    id 20103
                    alignarea align_percent_width | align_percent_height
                    rectpercent 50.0, 0.0, 50.0, 0.0
                    font "data\gui\font\femblem"
                    text "Other"
                    normal 4, 1.0, 1.0, 1.0, 1.0
                    hover 4, 1.0, 0.85, 0.1, 1.0
                    tracking 20102, 20101, 0, 0
                }
            }
        }
    }
}
)KEC";

// The header declares this array without a size, so the closing nullptr is what marks its end for
// a reader and must stay last. It names the classes that the two GUI scripts create, nested ones
// included. CMAVOContextGame is left out because the GUI script only re-opens one that exists. A
// GUI class newly used in either script belongs here as well, before the nullptr; otherwise the
// check for registered classes would pass without covering it.
const char* const kZMStartUpGuiClasses[] = {"CMAVOGUIRoot", "CMAVOGUIAutoText", "CMAVOGUIAutoIcon", nullptr};
