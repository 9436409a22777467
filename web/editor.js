// The body editor of the compose window. It edits a message body made of a few elements only
// (paragraphs, line breaks, strong, emphasis, code, links, lists and block quotes), posts the body
// to the window as HTML and as plain text after every change, and answers the window's flush
// requests with its latest content. HTML from outside, seeds and pastes alike, is read by an inert
// parser and rebuilt from the allowed elements; nothing from it is ever run or loaded.
'use strict';

(() => {
  const HTML_NS = 'http://www.w3.org/1999/xhtml';
  // Past this depth a source tree is cut off, so that no input can exhaust the stack.
  const MAX_DEPTH = 100;
  const MAX_HISTORY = 500;
  // Typing of one kind within this pause is undone as one step.
  const TYPING_PAUSE_MS = 1000;
  const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:']);
  // The line the window writes above a forwarded message.
  const FORWARD_INTRO = 'Begin forwarded message:';

  // Inline elements and the element each becomes.
  const MARKS = { B: 'strong', STRONG: 'strong', I: 'em', EM: 'em', CODE: 'code', A: 'a' };
  // Elements that stand for one paragraph.
  const PARAGRAPHS = new Set([
    'P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'PRE', 'LI', 'DT', 'DD', 'ADDRESS', 'CAPTION',
  ]);
  // Elements that only group blocks: their contents stay, cut into paragraphs where they end.
  const CONTAINERS = new Set([
    'DIV', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER', 'MAIN', 'ASIDE', 'NAV', 'FIGURE',
    'FIGCAPTION', 'TABLE', 'THEAD', 'TBODY', 'TFOOT', 'TR', 'TD', 'TH', 'DL', 'CENTER',
    'FIELDSET', 'DETAILS', 'SUMMARY', 'HGROUP', 'HR', 'FORM', 'MENU',
  ]);
  // Elements dropped with everything inside them.
  const DROPPED = new Set([
    'SCRIPT', 'STYLE', 'TEMPLATE', 'HEAD', 'TITLE', 'META', 'LINK', 'BASE', 'IFRAME', 'FRAME',
    'FRAMESET', 'OBJECT', 'EMBED', 'APPLET', 'PARAM', 'NOSCRIPT', 'NOFRAMES', 'IMG', 'PICTURE',
    'VIDEO', 'AUDIO', 'SOURCE', 'TRACK', 'CANVAS', 'MAP', 'AREA', 'INPUT', 'TEXTAREA', 'SELECT',
    'OPTION', 'OPTGROUP', 'BUTTON', 'DATALIST', 'OUTPUT', 'PROGRESS', 'METER', 'DIALOG', 'SLOT',
    'LEGEND',
  ]);
  // Elements that start a paragraph when the caret's place is counted.
  const COUNTED = new Set(['P', 'LI', 'DIV']);

  const editor = document.getElementById('editor');
  const toolbar = document.querySelector('.toolbar');
  const linkButton = toolbar.querySelector('[data-command="link"]');
  const prompt = document.getElementById('link-prompt');
  const promptInput = document.getElementById('link-url');
  const dropOverlay = document.getElementById('drop');

  const state = {
    created: false,
    // The HTML the editor was created with, given back unchanged while the content still is it,
    // and where that HTML came from.
    seed: '',
    seedOrigin: 'outside',
    seedForm: '',
    lastPosted: null,
    // The number of the last signature swap taken: the window gives a swap again until a change
    // message names it, and it is made once.
    swapped: null,
    history: [],
    at: -1,
    lastKind: '',
    lastTime: 0,
    promptRange: null,
    // The editor's selection as it last was, for a button pressed from outside the editor.
    editorRange: null,
    dragDepth: 0,
    // The largest file the window attaches, in bytes, as its seed states: until then, none.
    limit: 0,
    // The body holds words written before (a draft opened again): the caret comes in after them.
    written: false,
    // Where the selection was when the window put the message away, as places in the text: it is
    // set again when the editor next takes the keyboard.
    resume: null,
    // Code turned on or off with no words selected: the caret where it was, and which, until the
    // next letter typed there takes it.
    codeAt: null,
    // The person scrolled the text away from the caret, to read elsewhere: until the caret moves,
    // a change of size leaves the view where they put it.
    browsing: false,
  };

  // Reading HTML into the allowed elements.

  function element(tag) {
    return document.createElement(tag);
  }

  function emptyParagraph() {
    const p = element('p');
    p.append(element('br'));
    return p;
  }

  function isElement(node) {
    return node.nodeType === Node.ELEMENT_NODE && node.namespaceURI === HTML_NS;
  }

  function collapsible(text) {
    return /^[ \t\n\f\r]*$/.test(text);
  }

  // Appends text, each line feed in it as a line break: the browser writes a line feed when a
  // break is typed into text that keeps its white space.
  function appendLines(target, text) {
    text.split('\n').forEach((line, i) => {
      if (i) target.append(element('br'));
      appendText(target, line);
    });
  }

  function appendText(target, text) {
    if (!text) return;
    if (target.lastChild && target.lastChild.nodeType === Node.TEXT_NODE) {
      target.lastChild.appendData(text);
    } else {
      target.append(document.createTextNode(text));
    }
  }

  // The link target when it is an absolute http, https or mailto address.
  function safeHref(href) {
    if (typeof href !== 'string') return null;
    const trimmed = href.trim();
    try {
      return LINK_SCHEMES.has(new URL(trimmed).protocol) ? trimmed : null;
    } catch {
      return null;
    }
  }

  // Where the blocks of one container are written: inline content goes into the current
  // paragraph, which is opened on demand. Inside a list item inline content stands in the item.
  class Flow {
    // `origin` is where the source comes from: 'editor', 'outside' or 'pasted'.
    constructor(container, item, origin) {
      this.container = container;
      this.item = item;
      this.origin = origin;
      this.run = null;
    }

    sink() {
      if (!this.run) {
        if (this.item) {
          this.run = this.container;
        } else {
          this.run = element('p');
          this.container.append(this.run);
        }
      }
      return this.run;
    }

    end() {
      this.run = null;
    }

    block(node) {
      this.end();
      this.container.append(node);
    }

    // The editor's own text is kept as it is. Outside text has its white space collapsed, as a
    // browser shows it; pasted text also loses the no-break spaces that a copy puts in to keep
    // its spacing.
    text(data) {
      if (this.origin === 'editor') return data;
      if (this.origin === 'pasted') data = data.replace(/\u00a0/g, ' ');
      return data.replace(/[ \t\n\f\r]+/g, ' ');
    }
  }

  // Gives a block without content the line break that keeps it open for the caret.
  function fillEmpty(block) {
    for (const child of [...block.childNodes]) {
      if (child.nodeType === Node.TEXT_NODE && !child.length) child.remove();
    }
    if (!block.firstChild) block.append(element('br'));
  }

  function flowChildren(source, flow, depth) {
    for (const child of source.childNodes) flowNode(child, flow, depth);
  }

  function flowNode(node, flow, depth) {
    if (node.nodeType === Node.TEXT_NODE) {
      if (!flow.run && collapsible(node.data)) return;
      appendLines(flow.sink(), flow.text(node.data));
      return;
    }
    if (!isElement(node) || DROPPED.has(node.tagName) || depth > MAX_DEPTH) return;
    const tag = node.tagName;
    if (tag === 'BR') {
      flow.sink().append(element('br'));
    } else if (Object.hasOwn(MARKS, tag)) {
      appendMark(flow.sink(), node, flow, depth);
    } else if (tag === 'UL' || tag === 'OL') {
      flow.block(list(node, flow.origin, depth + 1));
    } else if (tag === 'BLOCKQUOTE') {
      const quote = element('blockquote');
      flowChildren(node, new Flow(quote, false, flow.origin), depth + 1);
      if (!quote.firstChild) quote.append(emptyParagraph());
      flow.block(quote);
    } else if (PARAGRAPHS.has(tag)) {
      // Only the browser's editing puts blocks inside a paragraph; each of them ends it.
      const p = element('p');
      flow.block(p);
      flow.run = p;
      flowChildren(node, flow, depth + 1);
      fillEmpty(p);
      flow.end();
    } else if (CONTAINERS.has(tag)) {
      flow.end();
      flowChildren(node, flow, depth + 1);
      flow.end();
    } else {
      flowChildren(node, flow, depth + 1);
    }
  }

  // Appends the inline element that a source mark becomes, or only its contents when it is a
  // link to an unsafe target or a link inside a link. Blocks inside a mark give up their bounds.
  function appendMark(target, source, flow, depth) {
    const tag = MARKS[source.tagName];
    let holder = target;
    if (tag !== 'a') {
      holder = element(tag);
    } else {
      const href = safeHref(source.getAttribute('href'));
      if (href && !target.closest('a')) {
        holder = element('a');
        holder.setAttribute('href', href);
      }
    }
    if (holder !== target) target.append(holder);
    for (const child of source.childNodes) inlineNode(child, holder, flow, depth + 1);
    if (holder === target) return;
    const previous = holder.previousSibling;
    if (!holder.firstChild) {
      holder.remove();
    } else if (
      previous && previous.nodeType === Node.ELEMENT_NODE &&
      previous.localName === holder.localName &&
      previous.getAttribute('href') === holder.getAttribute('href')
    ) {
      previous.append(...holder.childNodes);
      holder.remove();
    }
  }

  function inlineNode(node, target, flow, depth) {
    if (node.nodeType === Node.TEXT_NODE) {
      appendLines(target, flow.text(node.data));
      return;
    }
    if (!isElement(node) || DROPPED.has(node.tagName) || depth > MAX_DEPTH) return;
    if (node.tagName === 'BR') {
      target.append(element('br'));
    } else if (Object.hasOwn(MARKS, node.tagName)) {
      appendMark(target, node, flow, depth);
    } else {
      for (const child of node.childNodes) inlineNode(child, target, flow, depth + 1);
    }
  }

  function list(source, origin, depth) {
    const out = element(source.tagName === 'OL' ? 'ol' : 'ul');
    const start = source.getAttribute('start');
    if (out.localName === 'ol' && start !== null && /^\s*-?\d{1,9}\s*$/.test(start)) {
      const number = Number(start);
      if (number !== 1) out.setAttribute('start', String(number));
    }
    let loose = null;
    for (const child of source.childNodes) {
      if (isElement(child) && child.tagName === 'LI') {
        loose = null;
        const item = element('li');
        flowChildren(child, new Flow(item, true, origin), depth + 1);
        fillEmpty(item);
        out.append(item);
      } else if (isElement(child) && (child.tagName === 'UL' || child.tagName === 'OL') &&
                 out.lastChild && !loose) {
        // A list written straight into a list belongs to the item above it.
        out.lastChild.append(list(child, origin, depth + 1));
      } else {
        if (!loose && child.nodeType === Node.TEXT_NODE && collapsible(child.data)) continue;
        if (!loose) {
          loose = new Flow(element('li'), true, origin);
          out.append(loose.container);
        }
        flowNode(child, loose, depth + 1);
        fillEmpty(loose.container);
      }
    }
    if (!out.firstChild) out.append(element('li'));
    for (const item of out.children) fillEmpty(item);
    return out;
  }

  // The allowed form of an HTML text, as the children of a detached element. The parser's
  // document has no window: its scripts never run and its images never load.
  function readHtml(html, origin) {
    const parsed = new DOMParser().parseFromString(html, 'text/html');
    return readChildren(parsed.body, origin);
  }

  function readChildren(source, origin) {
    const root = element('div');
    flowChildren(source, new Flow(root, false, origin), 0);
    return root;
  }

  // Writing HTML: "&" and "<" are escaped in text, "&" and '"' in attribute values, and the
  // line break that only keeps an empty paragraph open is left out.

  function escapeText(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  }

  function escapeAttribute(text) {
    return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
  }

  function serialize(container) {
    let out = '';
    for (const child of container.childNodes) out += serializeNode(child);
    return out;
  }

  function serializeNode(node) {
    if (node.nodeType === Node.TEXT_NODE) return escapeText(node.data);
    if (node.nodeType !== Node.ELEMENT_NODE) return '';
    const tag = node.localName;
    if (tag === 'br') return '<br>';
    let attributes = '';
    for (const attribute of node.attributes) {
      attributes += ` ${attribute.name}="${escapeAttribute(attribute.value)}"`;
    }
    const filler = (tag === 'p' || tag === 'li') && node.childNodes.length === 1 &&
                   node.firstChild.nodeType === Node.ELEMENT_NODE &&
                   node.firstChild.localName === 'br';
    return `<${tag}${attributes}>${filler ? '' : serialize(node)}</${tag}>`;
  }

  // The plain text of an HTML body, line for line as it was written: each paragraph a line (an
  // empty one a blank line), a list, a quotation or a signature apart from the lines around it by
  // a blank line, list items as "- " lines, quoted lines behind "> " (a blank line inside a
  // quotation stays blank), each line break a line feed and each link's target in angle brackets
  // after its words.

  function plainText(html) {
    return blocksText(readHtml(html, 'editor').childNodes);
  }

  function blocksText(nodes) {
    const items = [];
    const blankAtEnd = () => items.length && items.at(-1).line && items.at(-1).text === '';
    for (const node of nodes) {
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      const line = node.localName === 'p' && !isSignature(node);
      const text = blockText(node);
      if (!line && text === '') continue;
      // Blank lines at either end, or beside a block that stands apart anyway, say nothing.
      if (line && text === '' && !(items.length && items.at(-1).line)) continue;
      if (!line) while (blankAtEnd()) items.pop();
      items.push({ line, text });
    }
    while (blankAtEnd()) items.pop();
    return items.map((item, at) =>
      at === 0 ? item.text : (items[at - 1].line && item.line ? '\n' : '\n\n') + item.text).join('');
  }

  function blockText(node) {
    if (node.nodeType !== Node.ELEMENT_NODE) return '';
    switch (node.localName) {
      case 'p':
        return inlineText(node);
      case 'ul':
      case 'ol':
        return [...node.children].map(itemText).join('\n');
      case 'blockquote':
        return blocksText(node.childNodes)
          .split('\n')
          .map((line) => (line ? `> ${line}` : line))
          .join('\n');
      default:
        return '';
    }
  }

  function itemText(item) {
    const parts = [];
    let run = null;
    for (const child of item.childNodes) {
      if (isBlock(child)) {
        if (run !== null) parts.push(run);
        run = null;
        parts.push(blockText(child));
      } else {
        run = (run ?? '') + inlineText(child);
      }
    }
    if (run !== null) parts.push(run);
    const indented = parts.join('\n').split('\n').map((line) => (line ? `  ${line}` : line));
    const text = indented.join('\n');
    return text.startsWith('  ') ? `- ${text.slice(2)}` : text;
  }

  function inlineText(node) {
    if (node.nodeType === Node.TEXT_NODE) return node.data;
    if (node.nodeType !== Node.ELEMENT_NODE) return '';
    if (node.localName === 'br') {
      // The break that only keeps an empty paragraph open is no line.
      return node.parentNode.childNodes.length === 1 ? '' : '\n';
    }
    let text = '';
    for (const child of node.childNodes) text += inlineText(child);
    return node.localName === 'a' ? linkText(text, node.getAttribute('href') ?? '') : text;
  }

  // A link keeps its target after its words, unless the words already say it.
  function linkText(words, href) {
    const target = href.startsWith('mailto:') ? href.slice('mailto:'.length) : href;
    if (!target || words.trim() === target || words.trim() === href) return words;
    return words ? `${words} <${target}>` : `<${target}>`;
  }

  // The caret as places in the text, which survive any rebuilding that keeps the text.

  function units(node) {
    if (node.nodeType === Node.TEXT_NODE) return node.length;
    let count = node.nodeType === Node.ELEMENT_NODE &&
                (COUNTED.has(node.tagName) || node.tagName === 'BR') ? 1 : 0;
    for (const child of node.childNodes) count += units(child);
    return count;
  }

  function placeOf(node, offset) {
    const range = document.createRange();
    range.setStart(editor, 0);
    range.setEnd(node, offset);
    return units(range.cloneContents());
  }

  function pointAt(place) {
    let count = 0;
    const visit = (node) => {
      for (let i = 0; i < node.childNodes.length; ++i) {
        const child = node.childNodes[i];
        if (child.nodeType === Node.TEXT_NODE) {
          if (count + child.length >= place) return [child, Math.max(0, place - count)];
          count += child.length;
        } else if (child.nodeType === Node.ELEMENT_NODE) {
          if (child.tagName === 'BR') {
            if (count >= place) return [node, i];
            count += 1;
          } else {
            if (COUNTED.has(child.tagName)) count += 1;
            const found = visit(child);
            if (found) return found;
          }
        }
      }
      return null;
    };
    return visit(editor) ?? [editor, editor.childNodes.length];
  }

  function selectionRange() {
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0) return null;
    const range = selection.getRangeAt(0);
    return editor.contains(range.commonAncestorContainer) ? range : null;
  }

  function saveCaret() {
    const selection = document.getSelection();
    if (!selectionRange()) return null;
    return [placeOf(selection.anchorNode, selection.anchorOffset),
            placeOf(selection.focusNode, selection.focusOffset)];
  }

  function restoreCaret(caret) {
    if (!caret) return;
    const [anchor, focus] = [inText(...pointAt(caret[0])), inText(...pointAt(caret[1]))];
    document.getSelection().setBaseAndExtent(anchor[0], anchor[1], focus[0], focus[1]);
  }

  // A point between the editor's blocks, on the editor itself, taken into the block beside it: the
  // start of the block after it, or the end of the last block. A letter typed on the editor itself
  // lands outside any paragraph, and tidying it into one puts the caret ahead of it.
  function inText(node, offset) {
    if (node !== editor || !editor.firstChild) return [node, offset];
    const after = offset < editor.childNodes.length;
    const block = after ? editor.childNodes[offset] : editor.lastChild;
    if (block.nodeType === Node.TEXT_NODE) return [block, after ? 0 : block.length];
    const texts = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
    let text = texts.nextNode();
    if (text && !after) while (texts.nextNode()) text = texts.currentNode;
    if (text) return [text, after ? 0 : text.length];
    const line = block.matches('p, li') ? block : block.querySelector('p, li');
    return line ? [line, 0] : [editor, offset];
  }

  // Whether the selection is in the editor's text, not on the editor itself.
  function caretInText() {
    const range = selectionRange();
    return Boolean(range) && range.startContainer !== editor && range.endContainer !== editor;
  }

  // The caret as it stands before a change, kept with the step the change starts from: undoing
  // the change puts the caret back where it was made.
  function keepCaretBefore() {
    const caret = saveCaret();
    if (caret && state.history.length) state.history[state.at].caret = caret;
  }

  function placeCaret(node, offset) {
    const range = document.createRange();
    range.setStart(node, offset);
    range.collapse(true);
    const selection = document.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }

  function placeCaretAtStart() {
    placeCaret(editor.querySelector('p, li') ?? editor, 0);
  }

  // The paragraph that introduces a forwarded message, right above its quotation.
  function isForwardIntro(block) {
    return block?.tagName === 'P' && block.textContent === FORWARD_INTRO &&
      block.nextElementSibling?.tagName === 'BLOCKQUOTE';
  }

  // A signature's paragraph: the line "-- " and a line break before the signature itself.
  function isSignature(block) {
    const first = block.firstChild;
    return block.tagName === 'P' && first?.nodeType === Node.TEXT_NODE &&
      first.data === '-- ' && first.nextSibling?.tagName === 'BR';
  }

  // The end of the words written before, in the last block ahead of the quotation, a forward's
  // introduction or the signature; the start when the body opens with one of them.
  function placeCaretAfterWords() {
    let last = null;
    for (const block of editor.children) {
      if (block.tagName === 'BLOCKQUOTE' || isSignature(block) || isForwardIntro(block)) break;
      last = block;
    }
    if (!last) {
      placeCaretAtStart();
      return;
    }
    const texts = document.createTreeWalker(last, NodeFilter.SHOW_TEXT);
    let text = null;
    while (texts.nextNode()) text = texts.currentNode;
    if (text) placeCaret(text, text.length);
    else placeCaret(last.querySelector('li') ?? last, 0);
  }

  // Where the keys go when the editor takes them afresh: the selection given back with the body,
  // else after the words written before, else the start.
  function placeCaretToWrite() {
    if (state.resume) {
      restoreCaret(state.resume);
      state.resume = null;
    } else if (state.written) {
      placeCaretAfterWords();
    } else {
      placeCaretAtStart();
    }
  }

  // The editor's content.

  // A forward that opens with its introduction gets an empty line above it to write in, part of
  // the content as it came, so that it alone is no change.
  function replaceContent(root) {
    if (!root.firstChild || isForwardIntro(root.firstElementChild)) root.prepend(emptyParagraph());
    editor.replaceChildren(...root.childNodes);
  }

  // The HTML the window holds for the content: the seed itself while the content is the seed's,
  // and nothing at all for content without a character of text, so that a body emptied again,
  // blank lines and all, is an empty body and no draft is kept for it.
  function current() {
    const html = serialize(editor);
    if (html === state.seedForm) return state.seed;
    return editor.textContent ? html : '';
  }

  // `origin` is 'outside' for the window's HTML, 'editor' for content the editor wrote itself.
  function create(html, origin = 'outside') {
    state.created = true;
    state.seed = html;
    state.seedOrigin = origin;
    replaceContent(readHtml(html, origin));
    // The old content took the selection with it, onto the editor itself: the keys still coming
    // go where a new message or a draft opened again takes them.
    if (selectionRange()) placeCaretToWrite();
    state.seedForm = serialize(editor);
    state.history = [{ html: state.seedForm, caret: null }];
    state.at = 0;
    state.lastKind = '';
    editor.hidden = false;
    updateToolbar();
  }

  // Brings what the browser's editing left behind back to the allowed elements, keeping the
  // caret's place, and gives the HTML.
  function tidy() {
    const clean = readChildren(editor, 'editor');
    if (!clean.firstChild) clean.append(emptyParagraph());
    const html = serialize(clean);
    if (html !== serialize(editor)) {
      const caret = saveCaret();
      editor.replaceChildren(...clean.childNodes);
      restoreCaret(caret);
    }
    return html;
  }

  function record(html, kind) {
    const now = Date.now();
    const top = state.history[state.at];
    if (top.html === html) {
      top.caret = saveCaret();
      return;
    }
    state.history.length = state.at + 1;
    const entry = { html, caret: saveCaret() };
    const typing = kind.startsWith('insertText') || kind.startsWith('delete');
    if (typing && kind === state.lastKind && now - state.lastTime < TYPING_PAUSE_MS &&
        state.at > 0) {
      state.history[state.at] = entry;
    } else {
      state.history.push(entry);
      if (state.history.length > MAX_HISTORY) state.history.shift();
      state.at = state.history.length - 1;
    }
    state.lastKind = kind;
    state.lastTime = now;
  }

  function changed(kind) {
    record(tidy(), kind);
    post(current());
    updateToolbar();
  }

  function travel(step) {
    const target = state.at + step;
    if (target < 0 || target >= state.history.length) return;
    state.at = target;
    const entry = state.history[target];
    replaceContent(readHtml(entry.html, 'editor'));
    // A step with no caret kept is the start, left before the caret came in: after its words.
    if (entry.caret) restoreCaret(entry.caret);
    else placeCaretAfterWords();
    state.lastKind = '';
    post(current());
  }

  // A change of sender: the old signature's block is cut off the end of the content as it is now,
  // with every key taken so far, and the new block is added; the caret keeps its place in the text
  // above. A body left empty gets an empty paragraph above a new signature, for the caret.
  function swapSignature(oldBlock, newBlock, report = true) {
    const caret = saveCaret();
    const untouched = serialize(editor) === state.seedForm;
    let body = current();
    if (oldBlock && body.endsWith(oldBlock)) body = body.slice(0, -oldBlock.length);
    if (!body && newBlock) body = '<p></p>';
    create(body + newBlock, untouched ? state.seedOrigin : 'editor');
    restoreCaret(caret);
    if (report) post(current());
  }

  // Whether the value's signature swap is one not taken yet; it counts as taken from here.
  function freshSwap(swap) {
    if (!swap || typeof swap !== 'object') return false;
    if (Number.isSafeInteger(swap.number)) {
      if (swap.number === state.swapped) return false;
      state.swapped = swap.number;
    }
    return true;
  }

  // Talking to the window.

  function bridge() {
    return window.ravuWeb;
  }

  // Posts the content; `flush` is the number of the request answered, as the digits it came in.
  // An answer also tells where the selection is, for the window to give it back.
  function post(html, files, flush) {
    state.lastPosted = html;
    const message = { html, text: plainText(html) };
    if (files) message.files = files;
    const caret = flush !== undefined && (state.resume ?? saveCaret());
    if (caret) message.caret = { anchor: caret[0], focus: caret[1] };
    if (state.swapped !== null) message.swapped = state.swapped;
    let text = JSON.stringify(message);
    if (flush !== undefined) text = `${text.slice(0, -1)},"flush":${flush}}`;
    bridge()?.post(text);
  }

  // The flush number as written, since it may exceed what a JavaScript number holds exactly. The
  // window writes it as the request's first key.
  function flushDigits(text, value) {
    const match = /^\s*\{\s*"flush"\s*:\s*(\d+)\s*[,}]/.exec(text);
    if (match) return match[1];
    return Number.isSafeInteger(value.flush) && value.flush >= 0 ? String(value.flush) : null;
  }

  // The scheme the window names, or the system's when it names none.
  function drawIn(theme) {
    const root = document.documentElement;
    if (theme === 'light' || theme === 'dark') root.dataset.theme = theme;
    else delete root.dataset.theme;
  }

  function receive(text) {
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      return;
    }
    if (!value || typeof value !== 'object' || Array.isArray(value)) return;
    // The window echoes each change message of the page back as its value. One that arrives after
    // newer edits (the window handles the messages in turn, the keys come faster) is no seed: the
    // editor has moved on from it, and taking it would drop those edits and the caret.
    if ('text' in value) return;
    const html = typeof value.html === 'string' ? value.html : '';
    if ('flush' in value) {
      const digits = flushDigits(text, value);
      if (digits === null) return;
      // A swap given with the request, in place of the seed that carried it, is made first.
      if (freshSwap(value.signature) && state.created) {
        swapSignature(typeof value.signature.old === 'string' ? value.signature.old : '',
                      typeof value.signature.new === 'string' ? value.signature.new : '', false);
      }
      const answer = () => post(state.created ? current() : html, undefined, digits);
      if (reads.size) Promise.allSettled([...reads]).then(answer);
      else answer();
      return;
    }
    // A scheme chosen while the page holds a body: only the colours change.
    if (value.restyle === true) {
      drawIn(value.theme);
      return;
    }
    if (Number.isSafeInteger(value.limit) && value.limit >= 0) state.limit = value.limit;
    const root = document.documentElement;
    if (value.form === 'phone') root.dataset.form = 'phone';
    else if (value.form === 'desk') delete root.dataset.form;
    drawIn(value.theme);
    if (Number.isFinite(value.text_size) && value.text_size > 0) {
      root.style.setProperty('--text-size', `${value.text_size}px`);
    } else {
      root.style.removeProperty('--text-size');
    }
    const swap = value.signature;
    const fresh = freshSwap(swap);
    if (state.created && swap && typeof swap === 'object') {
      if (fresh) {
        swapSignature(typeof swap.old === 'string' ? swap.old : '',
                      typeof swap.new === 'string' ? swap.new : '');
      }
      return;
    }
    state.written = value.written === true;
    const caret = value.caret;
    state.resume = caret && Number.isSafeInteger(caret.anchor) && Number.isSafeInteger(caret.focus)
      ? [caret.anchor, caret.focus] : null;
    if (!state.created || html !== current()) create(html);
    post(html);
    takeKeyboard();
  }

  // Commands.

  function closestIn(node, tag) {
    for (let at = node; at && at !== editor; at = at.parentNode) {
      if (at.nodeType === Node.ELEMENT_NODE && at.localName === tag) return at;
    }
    return null;
  }

  function topBlock(node) {
    let at = node;
    while (at && at.parentNode !== editor) at = at.parentNode;
    return at;
  }

  function paragraphOf(node) {
    for (let at = node; at && at !== editor; at = at.parentNode) {
      if (at.nodeType === Node.ELEMENT_NODE && (at.localName === 'p' || at.localName === 'li')) {
        return at;
      }
    }
    return null;
  }

  function intersecting(range, tag) {
    return [...editor.querySelectorAll(tag)].filter((node) => range.intersectsNode(node));
  }

  function toggleCode() {
    const range = selectionRange();
    if (!range) return;
    // With no words selected, code is turned on or off for what is typed next, as bold is.
    if (range.collapsed) {
      const on = !closestIn(range.startContainer, 'code');
      state.codeAt = state.codeAt ? null : { node: range.startContainer, offset: range.startOffset, on };
      updateToolbar();
      return;
    }
    const codes = intersecting(range, 'code');
    if (codes.length) {
      const caret = saveCaret();
      for (const code of codes) code.replaceWith(...code.childNodes);
      restoreCaret(caret);
    } else {
      if (paragraphOf(range.startContainer) !== paragraphOf(range.endContainer)) return;
      const code = element('code');
      code.append(range.extractContents());
      range.insertNode(code);
      document.getSelection().selectAllChildren(code);
    }
    changed('formatCode');
  }

  function wrapQuote(range) {
    const first = topBlock(range.startContainer);
    const last = topBlock(range.endContainer);
    if (!first || !last) return;
    const caret = saveCaret();
    const quote = element('blockquote');
    first.before(quote);
    for (let node = first; node;) {
      const next = node.nextSibling;
      quote.append(node);
      if (node === last) break;
      node = next;
    }
    restoreCaret(caret);
  }

  function toggleQuote() {
    const range = selectionRange();
    if (!range) return;
    const quote = closestIn(range.startContainer, 'blockquote');
    if (quote) {
      const caret = saveCaret();
      quote.replaceWith(...quote.childNodes);
      restoreCaret(caret);
    } else {
      wrapQuote(range);
    }
    changed('formatBlockquote');
  }

  // The paragraphs and list items that the range touches, in order; an item counts as one line
  // with everything in it but the items of a list nested in it.
  function linesIn(range) {
    const touched = [...editor.querySelectorAll('p, li')].filter((node) =>
      range.intersectsNode(node));
    return touched.filter((node) =>
      !(node.localName === 'p' && node.closest('li')) &&
      !touched.some((other) => other !== node && other.localName === 'li' && node.contains(other)));
  }

  function isBlock(node) {
    return node.nodeType === Node.ELEMENT_NODE &&
           ['p', 'ul', 'ol', 'blockquote'].includes(node.localName);
  }

  // Takes an item out of its list as a paragraph; the items below it go on in a list of their own.
  function unlist(item) {
    const list = item.parentNode;
    const below = [];
    for (let next = item.nextSibling; next; next = next.nextSibling) below.push(next);
    const p = element('p');
    const blocks = [];
    for (const child of [...item.childNodes]) {
      if (isBlock(child)) blocks.push(child);
      else p.append(child);
    }
    fillEmpty(p);
    list.after(p, ...blocks);
    if (below.length) {
      const rest = element(list.localName);
      rest.append(...below);
      (blocks.at(-1) ?? p).after(rest);
    }
    item.remove();
    if (!list.firstChild) list.remove();
  }

  // Makes a paragraph an item of a list of that kind, joining the list just above it, or gives
  // an item's list that kind.
  function listLine(line, tag) {
    if (line.localName === 'li') {
      const list = line.parentNode;
      if (list.localName !== tag) {
        const other = element(tag);
        other.append(...list.childNodes);
        list.replaceWith(other);
      }
      return;
    }
    const item = element('li');
    item.append(...line.childNodes);
    fillEmpty(item);
    const above = line.previousElementSibling;
    if (above && above.localName === tag) {
      above.append(item);
      line.remove();
    } else {
      const list = element(tag);
      list.append(item);
      line.replaceWith(list);
    }
    const list = item.parentNode;
    const below = list.nextElementSibling;
    if (below && below.localName === tag && !below.hasAttribute('start')) {
      list.append(...below.childNodes);
      below.remove();
    }
  }

  // Lists the lines of the range, or takes them out of their list when all are in one of this
  // kind already. Gives the list the caret ends in.
  function toggleList(ordered, range = selectionRange()) {
    if (!range) return null;
    const tag = ordered ? 'ol' : 'ul';
    const lines = linesIn(range);
    if (!lines.length) return null;
    const caret = saveCaret();
    if (lines.every((line) => line.localName === 'li' && line.parentNode.localName === tag)) {
      lines.forEach(unlist);
    } else {
      lines.forEach((line) => listLine(line, tag));
    }
    restoreCaret(caret);
    const after = selectionRange();
    return after && closestIn(after.startContainer, tag);
  }

  function toggleLink() {
    const range = selectionRange();
    if (!range || range.collapsed) return;
    if (intersecting(range, 'a').length || closestIn(range.startContainer, 'a')) {
      document.execCommand('unlink');
      changed('formatUnlink');
      return;
    }
    state.promptRange = range.cloneRange();
    promptInput.value = '';
    promptInput.removeAttribute('aria-invalid');
    prompt.hidden = false;
    const words = range.startContainer;
    (words.nodeType === Node.ELEMENT_NODE ? words : words.parentElement)?.scrollIntoView({
      block: 'nearest',
    });
    promptInput.focus();
  }

  function closePrompt() {
    prompt.hidden = true;
    const range = state.promptRange;
    state.promptRange = null;
    editor.focus({ preventScroll: true });
    if (range) {
      const selection = document.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }
  }

  function run(command) {
    if (!state.created) return;
    editor.focus({ preventScroll: true });
    if (command !== 'undo' && command !== 'redo') keepCaretBefore();
    switch (command) {
      case 'strong':
        document.execCommand('bold');
        changed('formatBold');
        break;
      case 'em':
        document.execCommand('italic');
        changed('formatItalic');
        break;
      case 'code':
        toggleCode();
        break;
      case 'link':
        toggleLink();
        break;
      case 'ul':
      case 'ol':
        toggleList(command === 'ol');
        changed('formatList');
        break;
      case 'blockquote':
        toggleQuote();
        break;
      case 'undo':
        travel(-1);
        break;
      case 'redo':
        travel(1);
        break;
    }
  }

  // The text of the caret's paragraph before the caret, when the caret is collapsed in one.
  function paragraphHead() {
    const range = selectionRange();
    if (!range || !range.collapsed) return null;
    const block = paragraphOf(range.startContainer);
    if (!block) return null;
    const head = document.createRange();
    head.setStart(block, 0);
    head.setEnd(range.startContainer, range.startOffset);
    return { block, head, text: head.toString().replace(/\u00a0/g, ' ') };
  }

  function shortcutOf(head) {
    const ordered = /^(\d{1,9})\. $/.exec(head.text);
    const kind = head.text === '- ' ? 'ul' : ordered ? 'ol' : head.text === '> ' ? 'blockquote' : null;
    if (!kind || (kind !== 'blockquote' && closestIn(head.block, 'li'))) return null;
    return { kind, number: ordered ? Number(ordered[1]) : 1 };
  }

  // Typing "- ", "1. " or "> " at the start of a paragraph makes it a list item or a quote; the
  // typed marker stays one undo step away.
  function applyInputRule(event) {
    if (event.inputType !== 'insertText' || event.data !== ' ') return false;
    const typed = paragraphHead();
    if (!typed || !shortcutOf(typed)) return false;
    changed(event.inputType);
    // Tidying may have rebuilt the paragraph, so it is looked up again.
    const head = paragraphHead();
    const shortcut = head && shortcutOf(head);
    if (!shortcut) return true;
    head.head.deleteContents();
    fillEmpty(head.block);
    const caret = document.createRange();
    caret.setStart(head.block, 0);
    document.getSelection().removeAllRanges();
    document.getSelection().addRange(caret);
    if (shortcut.kind === 'blockquote') {
      wrapQuote(caret);
      changed('formatBlockquote');
      return true;
    }
    const list = toggleList(shortcut.kind === 'ol', caret);
    if (list && shortcut.kind === 'ol' && shortcut.number !== 1) {
      list.setAttribute('start', String(shortcut.number));
    }
    changed('formatList');
    return true;
  }

  const toggles = [...toolbar.querySelectorAll('[data-command]')].filter((b) => b !== linkButton);

  // Whether the toolbar's command is in force where the caret is: a mark also when it is only
  // turned on or off for what is typed next.
  function inForce(command, range) {
    switch (command) {
      case 'strong':
        return document.queryCommandState('bold');
      case 'em':
        return document.queryCommandState('italic');
      case 'code':
        return state.codeAt ? state.codeAt.on : Boolean(closestIn(range.startContainer, 'code'));
      case 'ul':
      case 'ol': {
        const item = closestIn(range.startContainer, 'li');
        return Boolean(item && item.parentNode.localName === command);
      }
      case 'blockquote':
        return Boolean(closestIn(range.startContainer, 'blockquote'));
      default:
        return false;
    }
  }

  // Each toggle shows whether it is on where the caret is; Link can act while words are selected,
  // and while the address for them is being asked for.
  function updateToolbar() {
    const range = selectionRange();
    const code = state.codeAt;
    if (code && !(range && range.collapsed && range.startContainer === code.node &&
                  range.startOffset === code.offset)) {
      state.codeAt = null;
    }
    for (const button of toggles) {
      button.setAttribute('aria-pressed', String(Boolean(range) && inForce(button.dataset.command, range)));
    }
    if (state.promptRange) return;
    linkButton.disabled = !range || range.collapsed;
  }

  // Files pasted or dropped into the page, as attachment records.

  function base64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function randomId() {
    const bytes = crypto.getRandomValues(new Uint8Array(16));
    return base64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function sizeRecord(name, type, size) {
    return { id: randomId(), filename: name, content_type: type || 'application/octet-stream', size };
  }

  // A file over the window's bound is not read: its record carries the size alone, and the window
  // tells the user that it was not attached.
  async function attachment(file) {
    const record = sizeRecord(file.name, file.type, file.size);
    if (file.size > state.limit) return record;
    const bytes = new Uint8Array(await file.arrayBuffer());
    return { ...record, size: bytes.length, content: base64(bytes) };
  }

  // Images pasted from the desktop's clipboard, which the window reads for the page: {name, type,
  // base64} each, or {name, type, size} without the bytes for an image over the bound.
  function clipboardFiles(pasted) {
    attach(
      pasted.map((item) => {
        if (typeof item.base64 !== 'string') return sizeRecord(item.name, item.type, item.size);
        const bytes = Uint8Array.from(atob(item.base64), (c) => c.charCodeAt(0));
        return new File([bytes], item.name, { type: item.type });
      }),
    );
  }

  // Reads of pasted or dropped files still under way. A flush request is answered after them, so
  // that a file given just before the message leaves the window goes with it.
  const reads = new Set();

  function attach(files) {
    const read = Promise.all(files.map((file) => (file instanceof File ? attachment(file) : file)))
      .then((records) => {
        if (records.length) post(state.lastPosted ?? current(), records);
      })
      .finally(() => reads.delete(read));
    reads.add(read);
    return read;
  }

  function textFragment(text) {
    const root = element('div');
    for (const chunk of text.replace(/\r\n?/g, '\n').split(/\n{2,}/)) {
      const p = element('p');
      appendLines(p, chunk);
      fillEmpty(p);
      root.append(p);
    }
    return root;
  }

  // Puts read content at the caret: one paragraph joins the paragraph written in, several are
  // set between its halves when the content is tidied.
  function insertAtCaret(root) {
    const range = selectionRange();
    if (!range) return;
    range.deleteContents();
    const single = root.childNodes.length === 1 && root.firstChild.localName === 'p';
    const nodes = single ? [...root.firstChild.childNodes] : [...root.childNodes];
    if (single && nodes.length === 1 && nodes[0].localName === 'br') return;
    const fragment = document.createDocumentFragment();
    fragment.append(...nodes);
    const last = fragment.lastChild;
    range.insertNode(fragment);
    if (last) {
      range.setStartAfter(last);
      range.collapse(true);
      document.getSelection().removeAllRanges();
      document.getSelection().addRange(range);
    }
  }

  function files(transfer) {
    return transfer ? [...transfer.files] : [];
  }

  function hasFiles(event) {
    return event.dataTransfer ? [...event.dataTransfer.types].includes('Files') : false;
  }

  // Events.

  editor.addEventListener('input', (event) => {
    if (!applyInputRule(event)) changed(event.inputType || 'insertText');
  });

  // The first letters typed after Code was turned on with no words selected go into a code of
  // their own, and after it was turned off in a code they go between its two halves; the caret
  // stays with them for the letters after.
  function typeCode(text) {
    const range = selectionRange();
    const on = state.codeAt.on;
    state.codeAt = null;
    if (!range) return false;
    const words = document.createTextNode(text);
    const code = closestIn(range.startContainer, 'code');
    if (on) {
      const wrapper = element('code');
      wrapper.append(words);
      range.insertNode(wrapper);
    } else if (code) {
      const rest = document.createRange();
      rest.setStart(range.startContainer, range.startOffset);
      rest.setEndAfter(code);
      const after = rest.extractContents();
      code.after(words);
      if (after.textContent) words.after(after);
    } else {
      range.insertNode(words);
    }
    document.getSelection().collapse(words, words.length);
    changed('formatCode');
    return true;
  }

  // Return on an empty line at the end of a quotation leaves the quotation: the line moves below
  // it, so that what is written next, a sign-off after a quoted line, is no longer quoted.
  function leaveQuote() {
    const range = selectionRange();
    if (!range || !range.collapsed) return false;
    const line = paragraphOf(range.startContainer);
    const quote = line?.parentNode;
    if (!line || line.localName !== 'p' || quote?.localName !== 'blockquote' ||
        line.nextSibling || line.textContent !== '') {
      return false;
    }
    if (line.previousSibling) quote.after(line);
    else quote.replaceWith(line);
    fillEmpty(line);
    placeCaret(line, 0);
    changed('insertParagraph');
    return true;
  }

  editor.addEventListener('beforeinput', (event) => {
    if (event.inputType !== 'historyUndo' && event.inputType !== 'historyRedo') {
      keepCaretBefore();
    }
    if (event.inputType === 'insertParagraph' && leaveQuote()) {
      event.preventDefault();
      return;
    }
    if (state.codeAt && event.inputType === 'insertText' && event.data) {
      if (typeCode(event.data)) event.preventDefault();
      return;
    }
    if (event.inputType === 'historyUndo' || event.inputType === 'historyRedo') {
      event.preventDefault();
      run(event.inputType === 'historyUndo' ? 'undo' : 'redo');
    }
  });

  editor.addEventListener('paste', (event) => {
    event.preventDefault();
    keepCaretBefore();
    const transfer = event.clipboardData;
    const pasted = files(transfer);
    if (pasted.length) {
      attach(pasted);
      return;
    }
    if (!transfer) return;
    const html = transfer.getData('text/html');
    insertAtCaret(html ? readHtml(html, 'pasted') : textFragment(transfer.getData('text/plain')));
    changed('insertFromPaste');
  });

  // The page given the keyboard gives it to the editor at once, so that its caret, and a selection
  // given back, are drawn and the toolbar follows them, instead of the first key typed finding
  // them: a selection not seen would be written over unawares.
  function takeKeyboard() {
    if (!state.created || !prompt.hidden || !document.hasFocus()) return;
    const active = document.activeElement;
    if (active && active !== document.body && active !== document.documentElement) return;
    editor.focus({ preventScroll: true });
  }

  window.addEventListener('focus', takeKeyboard);

  // The page losing the keyboard takes it from the editor too, keeping the selection to give back
  // with it: an editor left focused in a page without the keyboard is read out as focused beside
  // the control that has it.
  window.addEventListener('blur', () => {
    if (document.activeElement !== editor) return;
    state.resume = saveCaret();
    editor.blur();
  });

  editor.addEventListener('focus', () => {
    if (!state.resume && caretInText()) return;
    placeCaretToWrite();
  });

  // A click in the room below a body that ends in a quotation, a forwarded message or a signature
  // means to write, not to go on with what is quoted: the caret goes to the end of the words
  // written above them, where the keys of a message just opened go, and not to the quotation's end.
  editor.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.shiftKey || event.target !== editor) return;
    const last = editor.lastElementChild;
    if (!last || event.clientY <= last.getBoundingClientRect().bottom) return;
    if (last.tagName !== 'BLOCKQUOTE' && !isSignature(last)) return;
    event.preventDefault();
    editor.focus({ preventScroll: true });
    placeCaretAfterWords();
  });

  // Tab and Escape are left alone: the browser moves the focus out of the page with Tab, and the
  // window closes on an Escape that the page does not take.
  window.addEventListener('keydown', (event) => {
    const mod = event.ctrlKey || event.metaKey;
    if (mod && event.key === 'Enter') {
      event.preventDefault();
      bridge()?.submit();
      return;
    }
    if (!prompt.hidden) {
      if (event.key === 'Escape') {
        event.preventDefault();
        closePrompt();
      }
      return;
    }
    let active = document.activeElement;
    if (!active || active === document.body || active === document.documentElement) {
      // A key pressed as the focus comes into the page, before the editor has it, is meant for
      // the editor: a character is written here, since its own input would find no editable
      // place, and a shortcut goes on to the editor's commands.
      const printable = [...event.key].length === 1 && !mod && !event.altKey;
      if (!state.created || (!printable && !mod)) return;
      editor.focus({ preventScroll: true });
      if (printable) {
        event.preventDefault();
        document.execCommand('insertText', false, event.key);
        return;
      }
      active = editor;
    }
    if (active !== editor || !mod || event.altKey) return;
    const key = event.key.toLowerCase();
    const command = key === 'b' ? 'strong'
      : key === 'i' ? 'em'
      : key === '`' || event.code === 'Backquote' ? 'code'
      : key === 'z' ? (event.shiftKey ? 'redo' : 'undo')
      : key === 'y' ? 'redo'
      : null;
    if (command) {
      event.preventDefault();
      run(command);
    }
  }, true);

  toolbar.addEventListener('mousedown', (event) => {
    // The editor keeps its selection while a button is pressed.
    if (event.target.closest('button')) event.preventDefault();
  });

  toolbar.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button || button.disabled) return;
    // A screen reader presses a button by giving it the focus first, which takes the selection out
    // of the editor: the words chosen there are chosen again, for the command to act on.
    const kept = state.editorRange;
    if (!selectionRange() && kept && editor.contains(kept.commonAncestorContainer)) {
      editor.focus({ preventScroll: true });
      const selection = document.getSelection();
      selection.removeAllRanges();
      selection.addRange(kept);
    }
    run(button.dataset.command);
  });

  prompt.addEventListener('submit', (event) => {
    event.preventDefault();
    const href = safeHref(promptInput.value);
    if (!href) {
      promptInput.setAttribute('aria-invalid', 'true');
      return;
    }
    closePrompt();
    document.execCommand('createLink', false, href);
    changed('formatCreateLink');
  });

  document.addEventListener('selectionchange', () => {
    const range = selectionRange();
    if (range) {
      state.editorRange = range.cloneRange();
    } else if (toolbar.contains(document.activeElement)) {
      // The focus went to the bar: it keeps showing what the editor's selection allows.
      return;
    }
    updateToolbar();
  });

  // The caret's line stays whole in sight, clear of the editor's padding: as the editor changes
  // size (the window opens hidden, with no room for the page, and whatever the browser scrolled the
  // text to then would otherwise stand once the editor has its size), and as the keys write or
  // move the caret, where the browser itself brings only the caret's glyphs to the very edge.
  function caretBox() {
    const selection = document.getSelection();
    if (!selectionRange() || !selection.focusNode) return null;
    const at = document.createRange();
    at.setStart(selection.focusNode, selection.focusOffset);
    const node = selection.focusNode;
    const block = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
    const glyphs = at.getClientRects()[0];
    if (!glyphs) return block.getBoundingClientRect();
    // The line is as tall as its line height, the glyphs standing in its middle.
    const tall = parseFloat(getComputedStyle(block).lineHeight);
    const lead = Number.isFinite(tall) ? Math.max(0, (tall - glyphs.height) / 2) : 0;
    return { top: glyphs.top - lead, bottom: glyphs.bottom + lead, height: glyphs.height + 2 * lead };
  }

  // Moves the view the least that shows the caret's line whole. As the editor changes size, a
  // caret whose line stands whole with the view at the text's top takes the view there: no scroll
  // is needed, and one left from a smaller size would hide the first lines for nothing.
  function keepCaretInSight(resized) {
    if (state.browsing || document.activeElement !== editor) return;
    const box = caretBox();
    if (!box) return;
    const style = getComputedStyle(editor);
    const frame = editor.getBoundingClientRect().top + editor.clientTop;
    const top = frame + parseFloat(style.paddingTop);
    const bottom = frame + editor.clientHeight - parseFloat(style.paddingBottom);
    if (bottom - top < box.height) return;
    if (resized && box.bottom + editor.scrollTop <= bottom) editor.scrollTop = 0;
    else if (box.top < top) editor.scrollTop -= top - box.top;
    else if (box.bottom > bottom) editor.scrollTop += box.bottom - bottom;
  }

  new ResizeObserver(() => keepCaretInSight(true)).observe(editor);
  // After the browser's own move, once per frame however fast the keys come.
  let keyed = false;
  let caretFrame = 0;
  editor.addEventListener('keydown', () => { keyed = true; });
  document.addEventListener('selectionchange', () => {
    if (!keyed || caretFrame) return;
    caretFrame = requestAnimationFrame(() => {
      caretFrame = 0;
      keepCaretInSight(false);
    });
  });
  editor.addEventListener('wheel', () => { state.browsing = true; }, { passive: true });
  // A press on the scroll bar moves no caret; one in the text moves it, and that ends the browsing.
  editor.addEventListener('pointerdown', () => {
    state.browsing = true;
    keyed = false;
  });
  document.addEventListener('selectionchange', () => { state.browsing = false; });

  window.addEventListener('dragenter', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    state.dragDepth += 1;
    dropOverlay.hidden = false;
  });

  window.addEventListener('dragover', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });

  window.addEventListener('dragleave', (event) => {
    if (!hasFiles(event)) return;
    state.dragDepth -= 1;
    if (state.dragDepth <= 0 || !event.relatedTarget) {
      state.dragDepth = 0;
      dropOverlay.hidden = true;
    }
  });

  window.addEventListener('drop', (event) => {
    state.dragDepth = 0;
    dropOverlay.hidden = true;
    const dropped = files(event.dataTransfer);
    if (dropped.length) {
      event.preventDefault();
      attach(dropped);
    }
  });

  if (bridge()) bridge().onvalue = receive;
  if (bridge()) bridge().onfiles = clipboardFiles;
})();
