// Compiles templates and single-file components with Vue 3's own compilers, for the test
// suite's Vue check (lumenkit/standin/vuecheck.py). One JSON request a line on stdin, one
// JSON answer a line on stdout:
//   request: {"form": "template" | "sfc", "text": "..."}
//   answer:  {"errors": ["message with a code frame", ...],
//             "identifiers": [...], "markup": [...], "texts": [...]}   (templates that compile)
// `identifiers`: the names in the render function, string literals left out; `markup`: the
// element tags and attribute names, directives as written; `texts`: the static texts and
// attribute values, character references decoded.
'use strict';
const readline = require('readline');
const dom = require('@vue/compiler-dom');
const babel = require('@babel/parser');

// The front end reads an event binding written `\@click` as `@click`.
const plainAt = (text) => text.replace(/(\s)\\@/g, '$1@');

function describe(error, source) {
    const loc = error.loc;
    if (!loc || !loc.start) return String(error.message || error);
    const where = `${error.message} (line ${loc.start.line}, column ${loc.start.column})`;
    return `${where}\n${dom.generateCodeFrame(source, loc.start.offset, loc.end.offset)}`;
}

// Errors are collected, not thrown, so one text reports all of them.
function compileTemplate(source) {
    const errors = [];
    let result = null;
    try {
        // prefixIdentifiers: expressions are parsed, so a broken binding is an error too.
        result = dom.compile(source, {
            mode: 'module', prefixIdentifiers: true, hoistStatic: false,
            onError: (e) => errors.push(e), onWarn: () => {},
        });
    } catch (e) {
        errors.push(e);
    }
    return {errors: errors.map((e) => describe(e, source)), result};
}

function walk(node, visit) {
    if (Array.isArray(node)) return node.forEach((n) => walk(n, visit));
    if (!node || typeof node !== 'object') return;
    visit(node);
    for (const key of Object.keys(node)) if (key !== 'loc') walk(node[key], visit);
}

function template(text) {
    const source = plainAt(text);
    const {errors, result} = compileTemplate(source);
    if (errors.length) return {errors};
    // Vue lets some broken handlers through; the browser would then fail on the render code.
    let code;
    try {
        code = babel.parse(result.code, {sourceType: 'module'});
    } catch (e) {
        return {errors: [`the render function does not parse: ${e.message}\n${result.code}`]};
    }
    const identifiers = new Set();
    walk(code.program, (n) => {
        if (n.type === 'Identifier') identifiers.add(n.name);
    });
    const markup = new Set();
    const texts = [];
    walk(dom.parse(source).children, (n) => {
        if (n.type === dom.NodeTypes.ELEMENT) markup.add(n.tag);
        if (n.type === dom.NodeTypes.ATTRIBUTE) markup.add(n.name);
        if (n.type === dom.NodeTypes.DIRECTIVE) markup.add(n.rawName);
        if (n.type === dom.NodeTypes.TEXT) texts.push(n.content);   // attribute values too
    });
    return {errors, identifiers: [...identifiers], markup: [...markup], texts};
}

function sfc(text) {
    const compiler = require('@vue/compiler-sfc');
    const filename = 'component.vue';
    const {descriptor, errors: parseErrors} = compiler.parse(text, {filename});
    const errors = parseErrors.map((e) => describe(e, text));
    if (errors.length) return {errors};
    const id = 'lumenkit';
    if (descriptor.template) {
        const source = descriptor.template.content;
        const compiled = compiler.compileTemplate({source, filename, id});
        errors.push(...compiled.errors.map((e) => 'template: ' + describe(e, source)));
    }
    if (descriptor.script || descriptor.scriptSetup) {
        try {
            compiler.compileScript(descriptor, {id});
        } catch (e) {
            errors.push('script: ' + describe(e, text));
        }
    }
    return {errors};
}

const forms = {template, sfc};
const lines = readline.createInterface({input: process.stdin});
lines.on('line', (line) => {
    const request = JSON.parse(line);
    let answer;
    try {
        answer = request.form === 'version'
            ? {version: require('@vue/compiler-dom/package.json').version}
            : forms[request.form](request.text);
    } catch (e) {
        answer = {errors: [`the compiler failed: ${e.stack || e}`]};
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
});
