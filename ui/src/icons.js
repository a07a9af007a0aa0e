// The icon set. The bundler turns every PNG into a data URL, so drawing the chrome
// needs no image request; only the brand emblem stays a separate asset.
import backIcon from "../icons/back.png";
import backHotIcon from "../icons/back-hot.png";
import backPressedIcon from "../icons/back-pressed.png";
import backDisabledIcon from "../icons/back-disabled.png";
import forwardIcon from "../icons/forward.png";
import forwardHotIcon from "../icons/forward-hot.png";
import forwardPressedIcon from "../icons/forward-pressed.png";
import forwardDisabledIcon from "../icons/forward-disabled.png";
import reloadIcon from "../icons/reload.png";
import reloadHotIcon from "../icons/reload-hot.png";
import reloadPressedIcon from "../icons/reload-pressed.png";
import stopIcon from "../icons/stop.png";
import stopHotIcon from "../icons/stop-hot.png";
import stopPressedIcon from "../icons/stop-pressed.png";
import goIcon from "../icons/go.png";
import goHotIcon from "../icons/go-hot.png";
import goPressedIcon from "../icons/go-pressed.png";
import searchIcon from "../icons/search.png";
import cmdStarIcon from "../icons/cmd-star.png";
import cmdFavbarIcon from "../icons/cmd-favbar.png";
import cmdQuicktabsIcon from "../icons/cmd-quicktabs.png";
import tabIcon from "../icons/tab.png";
import cmdHomeIcon from "../icons/cmd-home.png";
import cmdFeedIcon from "../icons/cmd-feed.png";
import cmdMailIcon from "../icons/cmd-mail.png";
import cmdPrintIcon from "../icons/cmd-print.png";
import cmdHelpIcon from "../icons/cmd-help.png";
import closeIcon from "../icons/close.png";
import starIcon from "../icons/star.png";
import globeIcon from "../icons/globe.png";
import internetIcon from "../icons/internet.png";
import zoomIcon from "../icons/zoom.png";
import travelBgIcon from "../icons/travel-bg.png";
import travelBgHotIcon from "../icons/travel-bg-hot.png";
import addFavoriteIcon from "../icons/add-favorite.png";
import captionCloseIcon from "../icons/caption-close.png";
import captionMaximizeIcon from "../icons/caption-maximize.png";
import captionMinimizeIcon from "../icons/caption-minimize.png";
import chevronIcon from "../icons/chevron.png";
import downIcon from "../icons/down.png";
import upIcon from "../icons/up.png";
import feedIcon from "../icons/feed.png";
import gridIcon from "../icons/grid.png";
import helpIcon from "../icons/help.png";
import historyIcon from "../icons/history.png";
import homeIcon from "../icons/home.png";
import lockIcon from "../icons/lock.png";
import printIcon from "../icons/print.png";
import securityLockIcon from "../icons/security-lock.png";
import securityWarningIcon from "../icons/security-warning.png";

/** Icon name to image source. State images are named "<icon>-disabled", "-hot", "-pressed". */
export const iconTable = Object.freeze({
  "back": backIcon,
  "back-hot": backHotIcon,
  "back-pressed": backPressedIcon,
  "back-disabled": backDisabledIcon,
  "forward": forwardIcon,
  "forward-hot": forwardHotIcon,
  "forward-pressed": forwardPressedIcon,
  "forward-disabled": forwardDisabledIcon,
  "reload": reloadIcon,
  "reload-hot": reloadHotIcon,
  "reload-pressed": reloadPressedIcon,
  "stop": stopIcon,
  "stop-hot": stopHotIcon,
  "stop-pressed": stopPressedIcon,
  "go": goIcon,
  "go-hot": goHotIcon,
  "go-pressed": goPressedIcon,
  "search": searchIcon,
  "cmd-star": cmdStarIcon,
  "cmd-favbar": cmdFavbarIcon,
  "cmd-quicktabs": cmdQuicktabsIcon,
  "tab": tabIcon,
  "cmd-home": cmdHomeIcon,
  "cmd-feed": cmdFeedIcon,
  "cmd-mail": cmdMailIcon,
  "cmd-print": cmdPrintIcon,
  "cmd-help": cmdHelpIcon,
  "close": closeIcon,
  "star": starIcon,
  "globe": globeIcon,
  "internet": internetIcon,
  "zoom": zoomIcon,
  "travel-bg": travelBgIcon,
  "travel-bg-hot": travelBgHotIcon,
  "add-favorite": addFavoriteIcon,
  "caption-close": captionCloseIcon,
  "caption-maximize": captionMaximizeIcon,
  "caption-minimize": captionMinimizeIcon,
  "chevron": chevronIcon,
  "down": downIcon,
  "up": upIcon,
  "feed": feedIcon,
  "grid": gridIcon,
  "help": helpIcon,
  "history": historyIcon,
  "home": homeIcon,
  "lock": lockIcon,
  "print": printIcon,
  "security-lock": securityLockIcon,
  "security-warning": securityWarningIcon,
  "brand": "/assets/brand-Cqnwv7Pr.png",
});

const STATES = ["disabled", "hot", "pressed"];

/**
 * A decorative image of the named icon: the button's label names it.
 * @param {string} name
 * @returns {HTMLImageElement}
 */
export function iconImage(name) {
  const image = document.createElement("img");
  image.src = iconTable[/** @type {keyof typeof iconTable} */ (name)];
  image.alt = "";
  image.draggable = false;
  return image;
}

/**
 * Puts the icon and whichever state images the table has into the element, and gives it
 * a tooltip from its label.
 * @param {string} id
 * @param {string} name
 * @returns {HTMLElement}
 */
export function attachIcons(id, name) {
  const element = /** @type {HTMLElement} */ (document.getElementById(id));
  const normal = iconImage(name);
  normal.classList.add("icon-normal");
  element.insertBefore(normal, element.firstChild);
  for (const stateName of STATES) {
    const stateIcon = `${name}-${stateName}`;
    if (!Object.hasOwn(iconTable, stateIcon)) continue;
    const image = iconImage(stateIcon);
    image.classList.add(`icon-${stateName}`);
    element.appendChild(image);
    element.classList.add(`has-${stateName}-icon`);
  }
  const label = element.getAttribute("aria-label");
  element.title = label !== null ? label : (element.textContent ?? "").trim();
  return element;
}

/**
 * @param {string} id
 * @param {string} name
 */
function prependIcon(id, name) {
  const element = /** @type {HTMLElement} */ (document.getElementById(id));
  element.insertBefore(iconImage(name), element.firstChild);
}

/**
 * @param {string} id
 * @param {string} name
 */
function appendIcon(id, name) {
  /** @type {HTMLElement} */ (document.getElementById(id)).appendChild(iconImage(name));
}

/** The start-up decoration of the static chrome, in its fixed order. */
export function attachStartupIcons() {
  attachIcons("back", "back");
  attachIcons("forward", "forward");
  attachIcons("reload", "reload");
  attachIcons("stop", "stop");
  attachIcons("favorites", "cmd-star");
  attachIcons("bookmark", "cmd-favbar");
  attachIcons("quick-tabs", "cmd-quicktabs");
  attachIcons("reopen", "tab");
  attachIcons("go", "go");
  attachIcons("new-tab", "tab");
  attachIcons("search-button", "search");
  attachIcons("home", "cmd-home");
  attachIcons("feeds", "cmd-feed");
  attachIcons("mail", "cmd-mail");
  attachIcons("print", "cmd-print");
  prependIcon("zoom-control", "zoom");
  prependIcon("internet-zone", "internet");
  attachIcons("toolbar-help", "cmd-help");
  appendIcon("search-icon", "search");
  attachIcons("close-appearance", "close");
  appendIcon("caption-icon", "globe");
  attachIcons("close-favorites", "close");
  attachIcons("close-history", "close");
  attachIcons("start-favorites", "star");
  appendIcon("favorite-editor-icon", "star");
  appendIcon("address-icon", "globe");
}
