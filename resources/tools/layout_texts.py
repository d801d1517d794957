"""Spanish for the texts that the layout file shows (labels, titles, menus)."""
import pathlib
import xml.etree.ElementTree as ET

SPANISH = {
}

TEXT_TAGS = ("label", "title", "tooltip", "item", "help")


def pairs(root: pathlib.Path):
    """(English, Spanish) for every text of the layout file, in document order."""
    layout = root / "skin.xrc"
    if not layout.exists():
        return []
    found = []
    for elem in ET.parse(layout).iter():
        tag = elem.tag.split("}")[-1]
        if tag in TEXT_TAGS and elem.text and elem.text.strip():
            found.append(elem.text)
    return [(en, SPANISH.get(en, en)) for en in found]
