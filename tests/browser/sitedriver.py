#!/usr/bin/python3
"""Drives one headless Chromium session over pages on file:// for the tests.

Reads commands from standard input, one a line, fields separated by tabs,
and answers each with its result lines followed by a line holding only ".".
A result line starts with its kind ("url", "text", "problem", ...), then a
tab and its value. Commands:

  load PATH             open file://PATH; problems: console errors
  links                 every link and image-map area of the page: its
                        target file must exist, and its fragment be an id
                        there; problems for those that do not
  images                problems for images whose naturalWidth is 0
  click SELECTOR        click the element; then "url" and "text" (the
                        visible text of the page) as after load
  clickat X Y           click the page at that point of the window; "url"
  clickin SELECTOR X Y  click at that point from the element's top left
                        corner (CSS pixels); "url"
  focus SELECTOR        move the focus to the element
  title                 "title": the page's title
  list SELECTOR         "item" for every list item in the element: its
                        depth in lists there, the text, address and
                        aria-current of its first link or span, tab-separated
  key KEY               send a key (Escape, Tab, Enter) to the focused
                        element; then "url"
  type SELECTOR TEXT    type text into the field
  clear SELECTOR        empty the field
  text SELECTOR [WANT]  "text": the element's visible text ("" if hidden);
                        with WANT, after waiting up to 3 s for that text
  shown SELECTOR [WANT] "shown": 1 when the element is displayed, else 0;
                        with WANT (1 or 0), after waiting up to 3 s for it
  pixel SELECTOR X Y    "pixel": the colour (#rrggbb) the element shows at
                        that point from its top left corner (CSS pixels),
                        from a screenshot of it
  focused               "focused": tag#id of the focused element
  url                   "url": the page's address now
  wait MS               let scripts run that long
  follow TEXT           click the page's first link whose text is TEXT and
                        wait for the address to settle (a page that leads
                        on, a redirect); then "url", "title" and "id" (1 when
                        the address's fragment is an element's id there, else
                        0); only "missing" when there is no such link
  html5 PATH            problems: the parse errors an HTML5 parser reports
  site DIR              load, links, images and html5 for every .html
                        page below DIR, in one pass

Exits with status 2, before reading anything, when the browser, its
driver or the parser cannot be had.
"""
import os
import struct
import sys
import tempfile
import time
import urllib.parse
import zlib

try:
    import html5lib
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.by import By
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.common.keys import Keys
except ImportError as e:
    print("sitedriver: missing %s (install python3-selenium and python3-html5lib)" % e.name, file=sys.stderr)
    sys.exit(2)

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def start_browser(profile):
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.access(path, os.X_OK):
            print("sitedriver: missing %s (install chromium and chromium-driver)" % path, file=sys.stderr)
            sys.exit(2)
    opts = webdriver.ChromeOptions()
    opts.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--no-first-run", "--disable-extensions", "--disable-background-networking",
                "--user-data-dir=" + profile, "--window-size=1024,768"):
        opts.add_argument(arg)
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=opts)


def png_pixel(data, x, y):
    """The colour of pixel x, y of an 8-bit RGB or RGBA PNG, as #rrggbb."""
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("PNG of depth %d, colour type %d" % (depth, colour))
            size = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * size, [], None
    for row in range(y + 1):
        line = raw[row * (stride + 1):(row + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - size] if i >= size else 0
            b = prev[i] if prev else 0
            c = prev[i - size] if prev and i >= size else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 255
            elif kind == 2:
                cur[i] = (cur[i] + b) & 255
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = cur
    return "#%02x%02x%02x" % tuple(prev[x * size:x * size + 3])


class Ids:
    """The ids of pages read from disk, each parsed once."""

    def __init__(self):
        self.cache = {}

    def of(self, path):
        if path not in self.cache:
            with open(path, "rb") as f:
                doc = html5lib.parse(f.read(), namespaceHTMLElements=False)
            self.cache[path] = {e.get("id") for e in doc.iter() if e.get("id") is not None}
        return self.cache[path]


def html5_problems(path):
    parser = html5lib.HTMLParser(strict=False, namespaceHTMLElements=False)
    with open(path, "rb") as f:
        parser.parse(f.read())
    out = []
    for (line, col), code, data in parser.errors:
        out.append("%s:%d:%d: %s %s" % (path, line, col, code, data if data else ""))
    return out


class Session:
    def __init__(self, driver):
        self.d = driver
        self.ids = Ids()

    def console(self):
        out = []
        for entry in self.d.get_log("browser"):
            if entry.get("level") in ("SEVERE", "ERROR", "WARNING"):
                out.append("console: " + entry.get("message", ""))
        return out

    def load(self, path):
        self.d.get("file://" + urllib.parse.quote(os.path.abspath(path)))
        return [("problem", p) for p in self.console()]

    def links(self):
        out = []
        hrefs = self.d.execute_script(
            "return Array.from(document.querySelectorAll('a[href],area[href]'), e => e.href);")
        for href in hrefs:
            url = urllib.parse.urlparse(href)
            if url.scheme != "file":
                out.append(("problem", "link leaves the folder: %s" % href))
                continue
            path = urllib.parse.unquote(url.path)
            if not os.path.isfile(path):
                out.append(("problem", "link to a missing page: %s" % href))
            elif url.fragment and urllib.parse.unquote(url.fragment) not in self.ids.of(path):
                out.append(("problem", "link to a missing id: %s" % href))
        return out

    def images(self):
        bad = self.d.execute_script(
            "return Array.from(document.images).filter(i => !i.complete || i.naturalWidth === 0)"
            ".map(i => i.getAttribute('src'));")
        return [("problem", "image not shown: %s" % src) for src in bad]

    def page_text(self):
        # A click may start a navigation: the page read may go meanwhile.
        for attempt in range(20):
            try:
                if self.d.execute_script("return document.readyState") == "complete":
                    return self.d.find_element(By.TAG_NAME, "body").text
            except WebDriverException:
                pass
            time.sleep(0.05)
        return self.d.find_element(By.TAG_NAME, "body").text

    def run(self, fields):
        cmd, args = fields[0], fields[1:]
        if cmd == "load":
            res = self.load(args[0])
            return res + [("url", self.d.current_url)]
        if cmd == "links":
            return self.links()
        if cmd == "images":
            return self.images()
        if cmd == "click":
            self.d.find_element(By.CSS_SELECTOR, args[0]).click()
            return [("url", self.d.current_url), ("text", self.page_text())] + \
                [("problem", p) for p in self.console()]
        if cmd == "clickat":
            actions = ActionBuilder(self.d)
            actions.pointer_action.move_to_location(int(args[0]), int(args[1]))
            actions.pointer_action.click()
            actions.perform()
            return [("url", self.d.current_url)] + [("problem", p) for p in self.console()]
        if cmd == "clickin":
            rect = self.d.execute_script("""
                const e = document.querySelector(arguments[0]);
                e.scrollIntoView();
                const r = e.getBoundingClientRect();
                return [r.left, r.top];""", args[0])
            actions = ActionBuilder(self.d)
            actions.pointer_action.move_to_location(int(rect[0]) + int(args[1]), int(rect[1]) + int(args[2]))
            actions.pointer_action.click()
            actions.perform()
            return [("url", self.d.current_url)] + [("problem", p) for p in self.console()]
        if cmd == "follow":
            links = [a for a in self.d.find_elements(By.CSS_SELECTOR, "a[href]") if a.text == args[0]]
            if not links:
                return [("missing", args[0])]
            before = self.d.current_url
            links[0].click()
            last, steady = before, 0
            for attempt in range(60):
                time.sleep(0.05)
                url = self.d.current_url
                steady = steady + 1 if url == last and url != before else 0
                last = url
                if steady >= 4 and self.d.execute_script("return document.readyState") == "complete":
                    break
            fragment = urllib.parse.unquote(urllib.parse.urlparse(last).fragment)
            found = self.d.execute_script("return !!document.getElementById(arguments[0]);", fragment) if fragment else False
            return [("url", last), ("title", self.d.title), ("id", "1" if found else "0")] + \
                [("problem", p) for p in self.console()]
        if cmd == "focus":
            self.d.execute_script("document.querySelector(arguments[0]).focus();", args[0])
            return []
        if cmd == "title":
            return [("title", self.d.title)]
        if cmd == "list":
            items = self.d.execute_script("""
                const root = document.querySelector(arguments[0]);
                if (!root) return [];
                return Array.from(root.querySelectorAll('li'), li => {
                  let depth = 0;
                  for (let e = li; e && e !== root; e = e.parentElement) if (e.tagName === 'UL') depth++;
                  if (root.tagName === 'UL') depth++;
                  const l = li.querySelector(':scope > a, :scope > span');
                  return [depth, l ? l.textContent : '', l ? l.getAttribute('href') || '' : '',
                          l ? l.getAttribute('aria-current') || '' : ''].join('\t');
                });""", args[0])
            return [("item", i) for i in items]
        if cmd == "key":
            key = getattr(Keys, args[0].upper())
            self.d.switch_to.active_element.send_keys(key)
            return [("url", self.d.current_url)] + [("problem", p) for p in self.console()]
        if cmd == "type":
            self.d.find_element(By.CSS_SELECTOR, args[0]).send_keys(args[1] if len(args) > 1 else "")
            return [("problem", p) for p in self.console()]
        if cmd == "clear":
            self.d.find_element(By.CSS_SELECTOR, args[0]).clear()
            return []
        if cmd == "text":
            for attempt in range(60):
                els = self.d.find_elements(By.CSS_SELECTOR, args[0])
                text = els[0].text if els else ""
                if len(args) < 2 or text == args[1].replace("\\n", "\n"):
                    break
                time.sleep(0.05)
            return [("text", text)]
        if cmd == "shown":
            for attempt in range(60):
                els = self.d.find_elements(By.CSS_SELECTOR, args[0])
                shown = "1" if els and els[0].is_displayed() else "0"
                if len(args) < 2 or shown == args[1]:
                    break
                time.sleep(0.05)
            return [("shown", shown)]
        if cmd == "pixel":
            e = self.d.find_element(By.CSS_SELECTOR, args[0])
            self.d.execute_script("arguments[0].scrollIntoView();", e)
            return [("pixel", png_pixel(e.screenshot_as_png, int(args[1]), int(args[2])))]
        if cmd == "focused":
            tag = self.d.execute_script(
                "const e = document.activeElement; return e ? e.tagName.toLowerCase() + '#' + e.id : '';")
            return [("focused", tag)]
        if cmd == "url":
            return [("url", self.d.current_url)]
        if cmd == "wait":
            self.d.execute_script("return new Promise(r => setTimeout(r, %d));" % int(args[0]))
            return []
        if cmd == "html5":
            return [("problem", p) for p in html5_problems(args[0])]
        if cmd == "site":
            out = []
            pages = []
            for root, _dirs, files in os.walk(args[0]):
                pages += [os.path.join(root, f) for f in files if f.endswith(".html")]
            for page in sorted(pages):
                found = self.load(page) + self.links() + self.images()
                found += [("problem", p) for p in html5_problems(page)]
                out += [(k, "%s: %s" % (os.path.relpath(page, args[0]), v)) for k, v in found]
            out.append(("pages", str(len(pages))))
            return out
        return [("problem", "unknown command %s" % cmd)]


def main():
    with tempfile.TemporaryDirectory(prefix="sitedriver-") as profile:
        driver = start_browser(profile)
        try:
            session = Session(driver)
            for line in sys.stdin:
                line = line.rstrip("\n")
                if not line:
                    continue
                try:
                    result = session.run(line.split("\t"))
                except Exception as e:  # the test sees it as a problem of this command
                    result = [("problem", "%s: %s" % (type(e).__name__, str(e).splitlines()[0] if str(e) else ""))]
                for kind, value in result:
                    print("%s\t%s" % (kind, value.replace("\\", "\\\\").replace("\n", "\\n")))
                print(".", flush=True)
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
