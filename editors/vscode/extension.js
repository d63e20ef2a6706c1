// Starts qxls for .qxs files and the project's game.json.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate() {
    const command = vscode.workspace.getConfiguration('quillex').get('serverPath') || 'qxls';
    client = new LanguageClient('qxls', 'Quillex', { command, args: ['--stdio'] }, {
        documentSelector: [
            { scheme: 'file', language: 'qxs' },
            { scheme: 'file', pattern: '**/game.json' },
        ],
    });
    return client.start();
}

function deactivate() {
    return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
