// The start-up's scripts, compiled with the root as the current object.
#include "game/core/ZMStartUpData.h"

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

const char kZMMessageBoxScript[] = R"KEC(
! The shared message box of the memory-card pages, the results and the
! controller checker, built into the box's root: the box and its three
! button plates start hidden; opening the box shows it and the plates its
! question needs.
class CMAVOGUIRoot :: "message box gui"
{
    class CMAVOGUIAutoIcon
    {
        name "message_box_general"
        enablestage 0
        propagatestage 0
        rectposition 120.0, 120.0, 400.0, 240.0
        colour 4, 1.0, 1.0, 1.0, 0.7843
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
            rectposition 368.0, 0.0, 32.0, 32.0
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
            rectposition 368.0, 208.0, 32.0, 32.0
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
            rectposition 368.0, 32.0, 32.0, 176.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin1"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_t"
            rectposition 32.0, 0.0, 336.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin2"
        }
        class CMAVOGUIAutoIcon
        {
            name "frame_b"
            rectposition 32.0, 208.0, 336.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\bskinwin2"
        }
        class CMAVOGUIAutoIcon
        {
            name "title_box"
            rectposition 100.0, -16.0, 200.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            texture "data\gui\image\skint2"
            class CMAVOGUIAutoText
            {
                name "message_title"
                rectposition 10.0, 4.0, 180.0, 24.0
                font "data\gui\font\femblem"
                text "titlem1"
                normal 4, 1.0, 1.0, 1.0, 1.0
            }
        }
        class CMAVOGUIAutoText
        {
            name "message_text"
            rectposition 40.0, 40.0, 320.0, 120.0
            font "data\gui\font\femblemsm"
            text "messagem1"
            wrap 320
            normal 4, 1.0, 1.0, 1.0, 1.0
        }
        class CMAVOGUIAutoIcon
        {
            name "message_yes_but"
            enablestage 0
            propagatestage 0
            rectposition 40.0, 184.0, 100.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            class CMAVOGUIAutoIcon
            {
                name "arrow_l"
                rectposition -24.0, 4.0, 20.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "arrow_r"
                rectposition 104.0, 4.0, 20.0, 24.0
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
                rectposition 84.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_m"
                rectposition 16.0, 0.0, 68.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint2"
                class CMAVOGUIAutoText
                {
                    name "message_yes_text"
                    id 20101
                    rectposition 4.0, 4.0, 60.0, 24.0
                    font "data\gui\font\femblem"
                    text "Yes"
                    normal 4, 1.0, 1.0, 1.0, 1.0
                    tracking 20102, 20102, 0, 0
                }
            }
        }
        class CMAVOGUIAutoIcon
        {
            name "message_no_but"
            enablestage 0
            propagatestage 0
            rectposition 150.0, 184.0, 100.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            class CMAVOGUIAutoIcon
            {
                name "arrow_l"
                rectposition -24.0, 4.0, 20.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "arrow_r"
                rectposition 104.0, 4.0, 20.0, 24.0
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
                rectposition 84.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_m"
                rectposition 16.0, 0.0, 68.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint2"
                class CMAVOGUIAutoText
                {
                    name "message_no_text"
                    id 20102
                    rectposition 4.0, 4.0, 60.0, 24.0
                    font "data\gui\font\femblem"
                    text "No"
                    normal 4, 1.0, 1.0, 1.0, 1.0
                    tracking 20101, 20101, 0, 0
                }
            }
        }
        class CMAVOGUIAutoIcon
        {
            name "message_other_but"
            enablestage 0
            propagatestage 0
            rectposition 260.0, 184.0, 100.0, 32.0
            colour 4, 1.0, 1.0, 1.0, 1.0
            class CMAVOGUIAutoIcon
            {
                name "arrow_l"
                rectposition -24.0, 4.0, 20.0, 24.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\arrows"
            }
            class CMAVOGUIAutoIcon
            {
                name "arrow_r"
                rectposition 104.0, 4.0, 20.0, 24.0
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
                rectposition 84.0, 0.0, 16.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint1"
            }
            class CMAVOGUIAutoIcon
            {
                name "but_m"
                rectposition 16.0, 0.0, 68.0, 32.0
                colour 4, 1.0, 1.0, 1.0, 1.0
                texture "data\gui\image\skint2"
                class CMAVOGUIAutoText
                {
                    name "message_other_text"
                    id 20103
                    rectposition 4.0, 4.0, 60.0, 24.0
                    font "data\gui\font\femblem"
                    text "Other"
                    normal 4, 1.0, 1.0, 1.0, 1.0
                    tracking 20102, 20101, 0, 0
                }
            }
        }
    }
}
)KEC";

const char* const kZMStartUpGuiClasses[] = {"CMAVOGUIRoot", "CMAVOGUIAutoText", "CMAVOGUIAutoIcon", nullptr};
