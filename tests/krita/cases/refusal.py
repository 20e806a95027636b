"""Layers that the plug-in cannot key are refused with a sentence that says what to convert
to, from key_layer and from the menu entry, which sits in the Filter menu."""

from krita import Krita

import keyfade_krita
from keyfade_krita.extension import ACTION_ID, ACTION_TEXT
from kritacase import check, message_box_text, new_document, settle

CASES = [("RGBA", "U16", "16-bit"), ("RGBA", "F32", "32-bit float"),
         ("GRAYA", "U8", "greyscale"), ("CMYKA", "U8", "CMYK")]


def menu_entry():
    """The menu of Krita's menu bar that holds the plug-in's action, by its title."""
    bar = Krita.instance().activeWindow().qwindow().menuBar()
    for menu_action in bar.actions():
        menu = menu_action.menu()
        if menu and any(a.objectName() == ACTION_ID for a in menu.actions()):
            return menu_action.text().replace("&", "")
    return None


def message_from_menu():
    """Triggers the menu entry and returns the text of the message box it shows."""
    text = message_box_text(Krita.instance().action(ACTION_ID).trigger)
    check(text is not None, "the menu entry showed no message")
    return text


def run():
    check(menu_entry() == "Filter", f"the action is in the menu {menu_entry()!r}")
    check(Krita.instance().action(ACTION_ID).text() == ACTION_TEXT, "the action's text")
    for model, depth, words in CASES:
        document = new_document(model, depth, f"{model} {depth}")
        node = document.activeNode()
        problem = keyfade_krita.problem_of(document, node)
        check(words in problem and "8-bit" in problem and "Convert" in problem,
              f"{model} {depth}: {problem!r}")
        try:
            keyfade_krita.key_layer(document, node, key=(0, 255, 0))
        except keyfade_krita.LayerProblem as refused:
            check(str(refused) == problem, f"{model} {depth}: key_layer said {refused}")
        else:
            raise AssertionError(f"{model} {depth}: key_layer keyed the layer")
        check(len(document.rootNode().childNodes()) == 1, f"{model} {depth}: a layer was added")
        shown = message_from_menu()
        check(shown == problem and "Traceback" not in shown,
              f"{model} {depth}: the menu entry said {shown!r}")
        document.setModified(False)
        document.close()
        settle(0.2)

    # A layer of another kind says which, and what to convert it to.
    document = new_document("RGBA", "U8", "group")
    group = document.createGroupLayer("Group")
    document.rootNode().addChildNode(group, None)
    document.waitForDone()
    problem = keyfade_krita.problem_of(document, group)
    check("a group layer" in problem and "Convert to Paint Layer" in problem,
          f"a group layer: {problem!r}")
